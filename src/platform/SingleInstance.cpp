#include "platform/SingleInstance.h"

#include "platform/HandOffSocket.h"
#include "platform/NativeNames.h"
#include "platform/Paths.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <utility>

namespace quillet {

using namespace handoff;

namespace {

using Clock = std::chrono::steady_clock;

bool IsPrivateFolder(const struct stat& st, uid_t me) {
    return S_ISDIR(st.st_mode) && st.st_uid == me && (st.st_mode & 077) == 0 &&
           (st.st_mode & S_IRWXU) == S_IRWXU;
}

QString ErrnoText(const char* what) {
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

bool SetAddress(sockaddr_un& address, const QByteArray& path) {
    if (path.isEmpty() || path.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

QByteArray Frame(const QByteArray& bytes) {
    const auto n = quint32(bytes.size());
    QByteArray frame;
    frame.reserve(HeaderBytes + bytes.size());
    for (int i = 0; i < HeaderBytes; ++i)
        frame.append(char((n >> (8 * i)) & 0xFF));
    frame.append(bytes);
    return frame;
}

enum class Wait { Done, TimedOut, Broken };

// Bounds the socket's next blocking call to what is left until Deadline; false when
// nothing is left.
bool LimitNextCall(int fd, Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    if (left <= 0)
        return false;
    const timeval limit{time_t(left / 1000000), suseconds_t(left % 1000000)};
    return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit)) == 0 &&
           ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit)) == 0;
}

// A call that ran into the socket's time limit fails with EAGAIN.
Wait Failure() {
    return errno == EAGAIN || errno == EWOULDBLOCK ? Wait::TimedOut : Wait::Broken;
}

// Connects; a full queue of a server that takes nobody waits until Deadline.
Wait Connect(int fd, const sockaddr_un& address, Clock::time_point deadline) {
    for (;;) {
        if (!LimitNextCall(fd, deadline))
            return Wait::TimedOut;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
            return Wait::Done;
        if (errno != EINTR)
            return Failure();
    }
}

Wait SendAll(int fd, const QByteArray& bytes, Clock::time_point deadline) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        if (!LimitNextCall(fd, deadline))
            return Wait::TimedOut;
        const ssize_t n =
            ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Failure();
        if (n == 0)
            return Wait::Broken;
        sent += n;
    }
    return Wait::Done;
}

enum class Answer { Acknowledged, ClosedWithout, TimedOut, Broken };

Answer AwaitAnswer(int fd, Clock::time_point deadline) {
    char answer = 0;
    for (;;) {
        if (!LimitNextCall(fd, deadline))
            return Answer::TimedOut;
        const ssize_t n = ::recv(fd, &answer, 1, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Failure() == Wait::TimedOut ? Answer::TimedOut : Answer::Broken;
        return n == 1 && answer == Acknowledgement ? Answer::Acknowledged : Answer::ClosedWithout;
    }
}

HandOffResult Fail(QString* why, const QString& text) {
    if (why)
        *why = text;
    return HandOffResult::Failed;
}

} // namespace

// --- runtime folder and lock ---

QString RuntimeFolder() {
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!folder.startsWith(PathDelim))
        return {};
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !IsPrivateFolder(st, geteuid()))
        return {};
    return ExcludeTrailingDelimiter(folder);
}

InstanceLock::InstanceLock(UniqueFd fd, QString problem)
    : fd_(std::move(fd)), problem_(std::move(problem)) {}

InstanceLock::~InstanceLock() = default;

std::unique_ptr<InstanceLock> InstanceLock::TryAcquire(QStringView name) {
    const auto unheld = [](const QString& why) {
        return std::unique_ptr<InstanceLock>(new InstanceLock(UniqueFd(), why));
    };
    const QString folder = RuntimeFolder();
    if (folder.isEmpty())
        return unheld(QStringLiteral("no private runtime folder ($XDG_RUNTIME_DIR)"));
    const QByteArray path = QFile::encodeName(IncludeTrailingDelimiter(folder) + name.toString() +
                                              QStringLiteral(".lock"));
    UniqueFd fd(::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.Valid())
        return unheld(ErrnoText("cannot open the lock file"));
    for (;;) {
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0)
            return std::unique_ptr<InstanceLock>(new InstanceLock(std::move(fd), QString()));
        if (errno == EWOULDBLOCK)
            return nullptr;
        if (errno != EINTR)
            return unheld(ErrnoText("cannot lock the lock file"));
    }
}

QString HandOffSocketPath() {
    const QString folder = RuntimeFolder();
    if (folder.isEmpty())
        return {};
    return IncludeTrailingDelimiter(folder) + QFile::decodeName(SocketFileName());
}

// --- where the socket is ---

QByteArray handoff::SocketFileName() {
    return HandOffWindowClass.toString().toLatin1() + '-' + QByteArray::number(HandOffReceiverId);
}

// The folder is checked through the descriptor that is then used, so that it cannot
// be swapped for another in between.
std::optional<SocketPlace> handoff::PlaceSocket() {
    const QByteArray folder = QFile::encodeName(RuntimeFolder());
    if (folder.isEmpty())
        return std::nullopt;
    SocketPlace place;
    place.folder =
        UniqueFd(::open(folder.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!place.folder.Valid() || ::fstat(place.folder.Get(), &st) != 0 ||
        !IsPrivateFolder(st, geteuid()))
        return std::nullopt;
    const QByteArray name = '/' + SocketFileName();
    if (SetAddress(place.address, folder + name) ||
        SetAddress(place.address, "/proc/self/fd/" + QByteArray::number(place.folder.Get()) + name))
        return place;
    return std::nullopt;
}

bool handoff::SomebodyListens(const sockaddr_un& address) {
    UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    return probe.Valid() && (::connect(probe.Get(), reinterpret_cast<const sockaddr*>(&address),
                                       sizeof(address)) == 0 ||
                             errno == EAGAIN);
}

quint32 handoff::LengthOf(const char* header) {
    quint32 n = 0;
    for (int i = HeaderBytes - 1; i >= 0; --i)
        n = (n << 8) | quint8(header[i]);
    return n;
}

// --- client ---

std::chrono::milliseconds HandOffAnswerLimitFromEnvironment() {
    bool ok = false;
    const qint64 ms = qEnvironmentVariable("QUILLET_HANDOFF_WAIT_MS").toLongLong(&ok);
    return ok && ms > 0 ? std::chrono::milliseconds(ms) : HandOffAnswerLimit;
}

namespace {

QString NoAnswer(std::chrono::milliseconds limit) {
    return QStringLiteral("the running Quillet did not answer within %1 s")
        .arg(double(limit.count()) / 1000);
}

// Sends the frame on a connected socket and waits for the answer until Deadline;
// "" when the text was confirmed, else why not.
QString Exchange(int fd, const QByteArray& frame, Clock::time_point deadline,
                 std::chrono::milliseconds limit) {
    switch (SendAll(fd, frame, deadline)) {
    case Wait::Done:
        break;
    case Wait::TimedOut:
        return NoAnswer(limit);
    case Wait::Broken:
        return QStringLiteral("the running instance refused the text");
    }
    switch (AwaitAnswer(fd, deadline)) {
    case Answer::Acknowledged:
        return {};
    case Answer::ClosedWithout:
        return QStringLiteral("the running instance closed the connection without confirming "
                              "the text");
    case Answer::TimedOut:
        return NoAnswer(limit);
    case Answer::Broken:
        break;
    }
    return ErrnoText("lost the connection to the running instance");
}

} // namespace

HandOffResult HandOff(const QString& text, QString* why, std::chrono::milliseconds answerLimit) {
    const QByteArray bytes = ToNativeName(text);
    if (bytes.size() > qsizetype(MaxHandOffBytes))
        return Fail(why, QStringLiteral("the text is longer than %1 bytes").arg(MaxHandOffBytes));
    const std::optional<SocketPlace> place = PlaceSocket();
    if (!place)
        return HandOffResult::NoInstance; // nobody can listen there either
    const Clock::time_point deadline = Clock::now() + answerLimit;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid())
        return Fail(why, ErrnoText("socket"));
    switch (Connect(fd.Get(), place->address, deadline)) {
    case Wait::Done:
        break;
    case Wait::TimedOut:
        return Fail(why, NoAnswer(answerLimit));
    case Wait::Broken:
        if (errno == ENOENT || errno == ECONNREFUSED || errno == ENOTSOCK)
            return HandOffResult::NoInstance;
        return Fail(why, ErrnoText("cannot reach the running instance"));
    }
    const QString problem = Exchange(fd.Get(), Frame(bytes), deadline, answerLimit);
    return problem.isEmpty() ? HandOffResult::Delivered : Fail(why, problem);
}

} // namespace quillet
