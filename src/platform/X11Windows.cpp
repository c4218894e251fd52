#include "platform/X11Windows.h"

#include <X11/Xlib.h>
#include <memory>

namespace quillet {

namespace {

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Window ids of other clients may vanish at any time; a bad id must not end the program.
int IgnoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

Display* OwnDisplay() {
    static DisplayPtr display = [] {
        XSetErrorHandler(IgnoreXErrors);
        return DisplayPtr(XOpenDisplay(nullptr));
    }();
    return display.get();
}

} // namespace

bool IsWindow(WindowId id) {
    Display* d = OwnDisplay();
    if (!d || id == 0)
        return false;
    XWindowAttributes attrs;
    return XGetWindowAttributes(d, static_cast<Window>(id), &attrs) != 0;
}

void PostCloseWindow(WindowId id) {
    Display* d = OwnDisplay();
    if (!d || id == 0)
        return;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = static_cast<Window>(id);
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, static_cast<Window>(id), False, NoEventMask, &ev);
    XFlush(d);
}

} // namespace quillet
