// Requests through the previewer door: a file manager's [Space] on a file.

#include "app/Unit1.h"

#include <QTimer>

namespace quillet {

// The display's own answer, as for [Space]: the toolkit learns of activation later.
bool TQuilletMainForm::IsShowingInFront() const {
    return isVisible() && !isMinimized() && WindowId(winId()) == GetForegroundWindow();
}

// Asked again for the file on show while this window is in front, the window
// goes to the taskbar, as [Space] again does.
void TQuilletMainForm::PreviewerShowFile(const QString& path, bool closeIfShown) {
    if (closeIfShown && IsShowingInFront() && SelectedItem == path) {
        setWindowState(windowState() | Qt::WindowMinimized);
        return;
    }
    previewerPath_ = path;
    // The caller has its answer before the preview is built; a request that
    // arrives meanwhile waits like any other.
    QTimer::singleShot(0, this, [this, path] { PreviewPath(path); });
}

// The file manager no longer wants the preview it asked for.
void TQuilletMainForm::PreviewerClose() {
    if (!previewerPath_.isEmpty() && SelectedItem == previewerPath_ && !isMinimized())
        setWindowState(windowState() | Qt::WindowMinimized);
}

} // namespace quillet
