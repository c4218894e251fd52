#pragma once
// Top-level windows of other programs on the X display, by window id.

#include <cstdint>

namespace quillet {

using WindowId = std::uint64_t;

// True when Id names an existing window on the display. False without a display.
bool IsWindow(WindowId id);

// Asks the window to close, as its close button would, without waiting.
void PostCloseWindow(WindowId id);

} // namespace quillet
