#pragma once
// Windows on the X display, by window id: other programs' windows and our own
// top-level window's stacking and activation. Every function does nothing (or
// answers false) when the program does not run on an X display.

#include <cstdint>

namespace quillet {

using WindowId = std::uint64_t;

// True when Id names an existing window on the display.
bool IsWindow(WindowId id);

// Asks the window to close, as its close button would, without waiting.
void PostCloseWindow(WindowId id);

// True when a window manager that follows the desktop conventions runs: its
// check window, named on the root window, is alive and names itself (the root's
// property stays behind when a manager exits).
bool WindowManagerRunning();

// The window in front: the window manager's active window, or without one the
// client window that has the keyboard focus; 0 when there is none.
WindowId ForegroundWindow();

// Keeps the window above all others, or lets it go back to the normal layer.
void SetWindowAbove(WindowId id, bool above);

// Size of the primary screen in pixels; (0, 0) without a display.
struct ScreenSize {
    int width = 0;
    int height = 0;
};
ScreenSize PrimaryScreenSize();

// The first top-level client window of process Pid (its _NET_WM_PID) that has
// no transient-for owner and is viewable; 0 when there is none.
WindowId FindProcessWindow(long long pid);

// Moves the window's outer frame, decorations included, so that its top-left
// corner is at (X, Y); the size stays. Raises it.
void MoveWindowFrameTo(WindowId id, int x, int y);

// Brings the window to the front with the keyboard focus, the way a taskbar
// does: a window manager is asked to activate it on the user's behalf, with
// the server's current time as the user's last action; without one the window
// is raised and given the focus. The pointer and the input devices are never
// touched. False when the program does not run on an X display.
bool ActivateWindow(WindowId id);

} // namespace quillet
