#pragma once
// A normal start: one instance per user; a second one hands its argument over.

#include "app/CommandLine.h"

namespace quillet {

// What a start that needs a window says, with NoDisplayExitCode, when there is no
// display to show it on.
inline constexpr const char* NoDisplayLine =
    "quillet: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set or "
    "cannot be opened); --snapshot and --state work without one\n";
inline constexpr int NoDisplayExitCode = 2;

// Runs the program until its main window closes: exit code 0. A path handed to the
// running instance needs no display; it ends with 1 when it does not get there.
int RunProgram(int& argc, char** argv, const CommandLine& cl);

} // namespace quillet
