#include "app/Snapshot.h"

#include "app/FormState.h"
#include "app/Unit1.h"
#include "app/VisualStyle.h"
#include "platform/NativeNames.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace quillet {

namespace {

constexpr int SettleTimeoutMs = 10000;
// How long past the promise a preview stuck in one call may take before the
// watchdog gives up on it.
constexpr int WatchdogGraceMs = 2000;
constexpr int QuietMs = 100;

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// Keeps the promise to end in time when the preview is stuck in one call on the
// GUI thread: from its own thread it writes a state that says so and ends the
// process. The window cannot be drawn from there, so no picture is written.
class Watchdog {
public:
    Watchdog(const CommandLine& cl, int timeoutMs)
        : stateJson_(cl.stateJson), pictureWanted_(!cl.snapshotPng.isEmpty()),
          argument_(DisplayName(cl.firstArgument)),
          thread_([this, timeoutMs] { Watch(std::chrono::milliseconds(timeoutMs)); }) {}
    ~Watchdog() {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    void Watch(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, timeout, [this] { return done_; }))
            return;
        const QString error = QStringLiteral("プレビューが%1秒以内に終わりませんでした: %2")
                                  .arg(SettleTimeoutMs / 1000)
                                  .arg(argument_);
        const QJsonObject state{{"timedOut", true},
                                {"argument", argument_},
                                {"errors", QJsonArray{error}},
                                {"messages", QJsonArray()}};
        const bool written =
            stateJson_.isEmpty() || WriteFile(stateJson_, QJsonDocument(state).toJson());
        std::fputs("quillet: the preview did not settle in time\n", stderr);
        std::_Exit(written && !pictureWanted_ ? 1 : 2);
    }

    const QString stateJson_;
    const bool pictureWanted_;
    const QString argument_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

void WaitSettled(const TQuilletMainForm& form, const QDeadlineTimer& deadline) {
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, QuietMs);
        if (form.IsPreviewSettled())
            break;
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

bool WritePng(const QString& path, TQuilletMainForm& form) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && form.grab().save(&file, "PNG") && file.commit();
}

} // namespace

int RunSnapshot(const CommandLine& cl) {
    QList<ShownMessage> messages;
    QStringList errors;
    SetMessageSink({[&](QWidget*, const ShownMessage& m) { messages << m; },
                    [&](const QString& e) { errors << e; }});

    try {
        ApplyVisualStyle(*qApp);
    } catch (const std::exception& e) {
        errors << QString::fromUtf8(e.what());
    }
    TQuilletMainForm form;
    form.FirstArgument = cl.firstArgument;
    form.show();
    QCoreApplication::processEvents();
    const QDeadlineTimer deadline(SettleTimeoutMs);
    {
        const Watchdog watchdog(cl, SettleTimeoutMs + WatchdogGraceMs);
        try {
            form.ApplicationEvents1Idle();
        } catch (const std::exception& e) {
            errors << QString::fromUtf8(e.what());
        }
        WaitSettled(form, deadline);
    }

    bool written = true;
    if (!cl.snapshotPng.isEmpty())
        written = WritePng(cl.snapshotPng, form) && written;
    if (!cl.stateJson.isEmpty()) {
        const QJsonDocument doc(FormStateJson(form, messages, errors));
        written = WriteFile(cl.stateJson, doc.toJson(QJsonDocument::Indented)) && written;
    }
    SetMessageSink({});
    if (!written) {
        std::fputs("quillet: the snapshot files could not be written\n", stderr);
        return 2;
    }
    return errors.isEmpty() ? 0 : 1;
}

} // namespace quillet
