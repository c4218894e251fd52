#pragma once
// Whether the window has a display to go to. Without one the toolkit aborts with
// a note about reinstalling; the window program asks here first and says plainly
// what is missing.

#include <string>

namespace quillet {

// The environment that decides where the toolkit draws; an unset variable is "".
struct DisplayEnvironment {
    std::string platform;      // QT_QPA_PLATFORM
    std::string x11;           // DISPLAY
    std::string wayland;       // WAYLAND_DISPLAY
    std::string waylandSocket; // WAYLAND_SOCKET: a connection the parent opened
    std::string runtimeFolder; // XDG_RUNTIME_DIR, where relative Wayland names are
};

// What is worth trying; nothing to try means there is no display.
struct DisplaysToTry {
    bool needsNone = false;  // the platform draws without a display server (offscreen ...)
    bool handedOver = false; // a Wayland connection is already open
    std::string x11Display;  // for XOpenDisplay; "" for none
    std::string waylandPath; // the compositor's socket; "" for none
};

// The environment of this process.
DisplayEnvironment ProcessDisplayEnvironment();

// Pure: the platforms QT_QPA_PLATFORM names (a ';'-separated list of name[:options],
// the toolkit's default when empty) against the variables they read. A relative
// Wayland name lives in the runtime folder; one named Wayland platform without a
// name goes to "wayland-0", as the Wayland library does.
DisplaysToTry ChooseDisplaysToTry(const DisplayEnvironment& env);

// True when one of To can be reached now: its Wayland socket connects or its X
// display opens (and is closed again).
bool CanReachDisplay(const DisplaysToTry& to);

// CanReachDisplay of this process's environment.
bool HasDisplay();

} // namespace quillet
