#include "app/Snapshot.h"

#include "app/FormState.h"
#include "app/SnapshotWatchdog.h"
#include "app/Unit1.h"
#include "app/VisualStyle.h"
#include "shell/Unit2.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace quillet {

namespace {

constexpr int SettleTimeoutMs = 10000;
// How long past the promise a preview stuck in one call may take before the
// watchdog gives up on it.
constexpr int WatchdogGraceMs = 2000;
constexpr int QuietMs = 100;
constexpr int StillLimitMs = 1000;

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

void WaitSettled(const TQuilletMainForm& form, const QDeadlineTimer& deadline) {
    // The tick wakes the wait, which otherwise sleeps until something happens.
    QTimer tick;
    tick.start(QuietMs);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    } while (!form.IsPreviewSettled() && !deadline.hasExpired());
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

bool ShowsDocument(const TQuilletMainForm& form) {
    return std::any_of(form.AWebBrowserPreview.begin(), form.AWebBrowserPreview.end(),
                       [](const TWebBrowser* view) { return view->isVisible(); });
}

// A page's frames come from the engine's own process, and one may still be on
// its way when the view has said it painted: the picture is taken when two
// looks QuietMs apart agree, or after StillLimitMs of something that moves.
void WaitStillPicture(TQuilletMainForm& form, const QDeadlineTimer& deadline) {
    const QDeadlineTimer still(StillLimitMs);
    QImage last = form.grab().toImage();
    while (!deadline.hasExpired() && !still.hasExpired()) {
        QEventLoop pause;
        QTimer::singleShot(QuietMs, &pause, &QEventLoop::quit);
        pause.exec();
        QImage now = form.grab().toImage();
        if (now == last)
            return;
        last = std::move(now);
    }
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
    form.ClaimWorkHome();
    TVersionForm about(&form);
    form.VersionForm = &about;
    form.FirstArgument = cl.firstArgument;
    form.show();
    QCoreApplication::processEvents();
    const QDeadlineTimer deadline(SettleTimeoutMs);
    {
        const SnapshotWatchdog watchdog(cl, SettleTimeoutMs, SettleTimeoutMs + WatchdogGraceMs);
        try {
            form.ApplicationEvents1Idle();
        } catch (const std::exception& e) {
            errors << QString::fromUtf8(e.what());
        }
        WaitSettled(form, deadline);
        if (ShowsDocument(form))
            WaitStillPicture(form, deadline);
    }

    bool written = true;
    if (!cl.snapshotPng.isEmpty())
        written = WritePng(cl.snapshotPng, form) && written;
    if (!cl.stateJson.isEmpty()) {
        const QJsonDocument doc(FormStateJson(form, messages, errors));
        written = WriteFile(cl.stateJson, doc.toJson(QJsonDocument::Indented)) && written;
    }
    // Extracted members go as they go when the window closes; the window's
    // size is not saved, since a snapshot is no session of the user's.
    form.RemoveWorkFolder();
    SetMessageSink({});
    if (!written) {
        std::fputs("quillet: the snapshot files could not be written\n", stderr);
        return 2;
    }
    return errors.isEmpty() ? 0 : 1;
}

} // namespace quillet
