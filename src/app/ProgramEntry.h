#pragma once
// A normal start: one instance per user; a second one hands its argument over.

#include "app/CommandLine.h"

namespace quillet {

// Runs the program until its main window closes. The exit code is always 0.
int RunProgram(int& argc, char** argv, const CommandLine& cl);

} // namespace quillet
