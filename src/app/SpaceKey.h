#pragma once
// The message the key watcher posts to the main window for every key press.

#include <QEvent>

namespace quillet {

inline constexpr QEvent::Type WM_QUICKPREVIEW = QEvent::Type(0x806E);

class TQuickPreviewEvent : public QEvent {
public:
    TQuickPreviewEvent(unsigned scanCode, unsigned vkCode)
        : QEvent(WM_QUICKPREVIEW), wParam(scanCode), lParam(vkCode) {}
    const unsigned wParam; // scan code, not used
    const unsigned lParam; // virtual-key code
};

// True while the key watcher is installed.
bool KeyboardHookInstalled();

} // namespace quillet
