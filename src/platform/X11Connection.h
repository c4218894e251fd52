#pragma once
// An own connection to the X display, owned. No Xlib header here, so that
// headers of the platform layer can hold one without Xlib's macros.

#include <memory>

struct _XDisplay;

namespace quillet {

struct DisplayCloser {
    void operator()(_XDisplay* d) const;
};
using DisplayPtr = std::unique_ptr<_XDisplay, DisplayCloser>;

// A connection of our own to the display the program's windows live on; null
// when they live elsewhere (offscreen, Wayland) or the display cannot be opened.
DisplayPtr OpenOwnConnection();

} // namespace quillet
