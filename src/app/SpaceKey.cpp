// [Space] pressed anywhere: a preview of the selected item, or, with the
// program in front, back to the taskbar.

#include "app/SpaceKey.h"
#include "app/Unit1.h"

#include "platform/KeyWatcher.h"

#include <QCoreApplication>

namespace quillet {

namespace {

std::unique_ptr<TKeyWatcher> KeyboardHook;

} // namespace

bool KeyboardHookInstalled() {
    return KeyboardHook != nullptr;
}

// Without an X display (offscreen, Wayland) nothing is installed and [Space]
// previews never happen.
void TQuilletMainForm::InstallKeyboardHook() {
    if (KeyboardHook)
        return;
    KeyboardHook = TKeyWatcher::Install([this](unsigned scanCode, unsigned vk) {
        QCoreApplication::postEvent(this, new TQuickPreviewEvent(scanCode, vk));
    });
}

void TQuilletMainForm::RemoveKeyboardHook() {
    KeyboardHook.reset();
}

bool TQuilletMainForm::event(QEvent* e) {
    if (e->type() != WM_QUICKPREVIEW)
        return QMainWindow::event(e);
    const auto* message = static_cast<TQuickPreviewEvent*>(e);
    WMQuickPreview(message->wParam, message->lParam);
    return true;
}

void TQuilletMainForm::WMQuickPreview(unsigned /*wParam*/, unsigned lParam) {
    if (lParam != VK_SPACE)
        return;
    if (WindowId(winId()) == GetForegroundWindow()) {
        // With the list focused its own key handler previews the stored file.
        if (!MemoFileNameList->hasFocus())
            setWindowState(windowState() | Qt::WindowMinimized);
        return;
    }
    PreviewShowing = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{PreviewShowing};
    PreviewShellSelection();
    QCoreApplication::processEvents();
}

} // namespace quillet
