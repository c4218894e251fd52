// Sound and video: the media player plays the file in a window of its own,
// placed where Quillet's window was; in a quarter, a "PLAY" button waits.

#include "app/Unit1.h"

#include "platform/MediaPlayer.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace quillet {

namespace {

constexpr int ReadyStepMs = 50;
// The 101 searches of 100 ms the player gets to show its window.
constexpr int WindowTimeoutMs = 101 * 100;

// Events are processed for Ms.
void ProcessEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

void TQuilletMainForm::PlayMedia(const QString& path, int slot) {
    if (slot >= 0) {
        const PaintHold::Scope hold = HoldPreviewArea();
        if (slot == 0)
            ClearingStep();
        SVFileName[slot] = path;
        ABtnPlay[slot]->setText(QStringLiteral("PLAY"));
        ShowButtonCard(path, slot);
        return;
    }
    if (slot == -1) {
        HideAllPreviews();
        setWindowTitle(QStringLiteral("Quillet"));
        SelectedItem.clear();
        MenuRun->setEnabled(false);
    }
    QCoreApplication::processEvents();
    const std::optional<QStringList> command = MediaPlayerCommand(path);
    const qint64 pid = command ? StartPlayer(*command) : 0;
    if (pid == 0) {
        ReportPlayFailure(path, slot);
        return;
    }
    // A player window already open gets the file; it stays where it is.
    if (IsWindow(MediaPlayerHWND))
        return;
    const WindowId window = AwaitPlayerWindow(pid);
    if (window == 0) {
        TerminatePlayer(pid);
        ReportPlayFailure(path, slot);
        return;
    }
    MediaPlayerHWND = window;
    PlacePlayerWindow(window);
}

// The player's window once it is shown; 0 when the player ended first or
// showed none in time.
WindowId TQuilletMainForm::AwaitPlayerWindow(qint64 pid) {
    const QDeadlineTimer deadline(WindowTimeoutMs);
    while (!deadline.hasExpired()) {
        if (const WindowId window = FindProcessWindow(pid))
            return window;
        if (!ProcessRunning(pid))
            return 0;
        ProcessEventsFor(ReadyStepMs);
    }
    return 0;
}

// Where Quillet's window was, Quillet to the taskbar; the player on top for a moment.
void TQuilletMainForm::PlacePlayerWindow(WindowId window) {
    IsMediaPlayerShowing = true;
    if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) {
        QPoint at;
        if (isVisible()) {
            at = frameGeometry().topLeft();
            setWindowState(windowState() | Qt::WindowMinimized);
        } else {
            const ScreenSize screen = PrimaryScreenSize();
            at = QPoint(screen.width / 2, screen.height / 2);
        }
        MoveWindowFrameTo(window, at.x(), at.y());
        SetWindowAbove(window, true);
        QCoreApplication::processEvents();
        SetWindowAbove(window, false);
    }
    IsMediaPlayerShowing = false;
}

void TQuilletMainForm::ReportPlayFailure(const QString& path, int slot) {
    if (slot == -1)
        ShowCannotPreview(QString());
    else
        ShowMessage(QStringLiteral("\"") + ExtractFileName(path) +
                    QStringLiteral("\"を再生できませんでした。"));
}

} // namespace quillet
