#pragma once
// Snapshot mode: the window as a normal start builds it, the path handled as the
// first idle event handles it, then the window as PNG and its state as JSON.

#include "app/CommandLine.h"

namespace quillet {

// Exit codes: 0 written, 1 an error box was recorded, 2 the files could not be written.
int RunSnapshot(const CommandLine& cl);

} // namespace quillet
