/*
 * Converts between Qt strings and the bytes that the lock and hand-off functions in instance/ work
 * with. TryAcquire turns a lock attempt into an object owning the descriptor. HandOff joins text
 * and activation token into one message and passes on the result.
 */
#include "platform/SingleInstance.h"

#include "instance/InstanceLockFile.h"
#include "instance/RuntimeFolder.h"
#include "platform/NativeNames.h"
#include "platform/Paths.h"

#include <cstdlib>
#include <utility>

namespace quillet {

QString RuntimeFolder() {
    return FromNativeName(PrivateRuntimeFolder());
}

InstanceLock::InstanceLock(UniqueFd fd, QString problem)
    : fd_(std::move(fd)), problem_(std::move(problem)) {}

InstanceLock::~InstanceLock() = default;

std::unique_ptr<InstanceLock> InstanceLock::TryAcquire() {
    return TryAcquire(
        QString::fromLatin1(InstanceLockName.data(), qsizetype(InstanceLockName.size())));
}

std::unique_ptr<InstanceLock> InstanceLock::TryAcquire(QStringView name) {
    LockAttempt attempt = TryLockInstance(ToNativeName(name.toString()).toStdString());
    // Null stands for a busy lock alone; any other outcome yields an object, with its problem
    // text.
    if (attempt.state == LockAttempt::State::Busy)
        return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<InstanceLock>(
        new InstanceLock(std::move(attempt.fd), QString::fromLocal8Bit(attempt.problem.c_str())));
}

QString HandOffSocketPath() {
    const QString folder = RuntimeFolder();
    if (folder.isEmpty())
        return {};
    return IncludeTrailingDelimiter(folder) + QString::fromLatin1(handoff::SocketFileName());
}

HandOffResult HandOff(const QString& text, QString* why, std::chrono::milliseconds answerLimit) {
    std::string problem;
    const std::string bytes = handoff::WithActivationToken(ToNativeName(text).toStdString(),
                                                           std::getenv("XDG_ACTIVATION_TOKEN"));
    const HandOffResult result = HandOffBytes(bytes, why ? &problem : nullptr, answerLimit);
    // Why is written on Failed alone and keeps its old value otherwise.
    if (why && result == HandOffResult::Failed)
        *why = QString::fromLocal8Bit(problem.c_str());
    return result;
}

} // namespace quillet
