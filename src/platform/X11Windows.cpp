#include "platform/X11Windows.h"

#include "platform/X11Properties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <cfenv>
#include <cmath>
#include <memory>
#include <vector>

namespace quillet {

namespace {

// Our own connection, opened only when the program's windows live on an X display.
Display* OwnDisplay() {
    static DisplayPtr display = OpenOwnConnection();
    return display.get();
}

Atom Intern(Display* d, const char* name) {
    return XInternAtom(d, name, False);
}

void SendClientMessage(Display* d, Window target, Window about, Atom type, long l0, long l1,
                       long l2) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = about;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = l0;
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    const long mask =
        target == about ? NoEventMask : SubstructureRedirectMask | SubstructureNotifyMask;
    XSendEvent(d, target, False, mask, &ev);
    XFlush(d);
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
    const auto w = static_cast<Window>(id);
    SendClientMessage(d, w, w, Intern(d, "WM_PROTOCOLS"), long(Intern(d, "WM_DELETE_WINDOW")),
                      CurrentTime, 0);
}

bool WindowManagerRunning() {
    Display* d = OwnDisplay();
    if (!d)
        return false;
    const Window check = WindowProperty(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK");
    return check != 0 && WindowProperty(d, check, "_NET_SUPPORTING_WM_CHECK") == check;
}

namespace {

// The client window Window belongs to: the one that has WM_STATE, or the
// top-level window when no window manager marks them.
Window ClientWindowOf(Display* d, Window w) {
    const Window root = DefaultRootWindow(d);
    const Atom wmState = Intern(d, "WM_STATE");
    while (w != 0 && w != root) {
        if (ReadXProperty(d, w, wmState, AnyPropertyType, 1).type != None)
            return w;
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, w, &rootReturn, &parent, &children, &count))
            return 0;
        XFree(children);
        if (parent == root)
            return w;
        w = parent;
    }
    return 0;
}

} // namespace

WindowId ForegroundWindow() {
    Display* d = OwnDisplay();
    if (!d)
        return 0;
    if (WindowManagerRunning())
        return WindowProperty(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW");
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    if (focus == None || focus == PointerRoot)
        return 0;
    return ClientWindowOf(d, focus);
}

void SetWindowAbove(WindowId id, bool above) {
    Display* d = OwnDisplay();
    if (!d || id == 0)
        return;
    constexpr long Remove = 0, Add = 1;
    SendClientMessage(d, DefaultRootWindow(d), static_cast<Window>(id), Intern(d, "_NET_WM_STATE"),
                      above ? Add : Remove, long(Intern(d, "_NET_WM_STATE_ABOVE")), 0);
}

ScreenSize PrimaryScreenSize() {
    Display* d = OwnDisplay();
    if (!d)
        return {};
    const int screen = DefaultScreen(d);
    return {DisplayWidth(d, screen), DisplayHeight(d, screen)};
}

void ClickAt(int x, int y) {
    Display* d = OwnDisplay();
    int event = 0, error = 0, major = 0, minor = 0;
    if (!d || !XTestQueryExtension(d, &event, &error, &major, &minor))
        return;
    XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
    XTestFakeButtonEvent(d, Button1, True, CurrentTime);
    XTestFakeButtonEvent(d, Button1, False, CurrentTime);
    XFlush(d);
}

int NormalisedCoordinate(int position, int size) {
    if (size <= 0)
        return 0;
    const double factor = 65535.0 / size;
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(factor * position);
    std::fesetround(mode);
    return static_cast<int>(rounded);
}

int PixelOfNormalised(int normalised, int size) {
    return static_cast<int>(std::lround(double(normalised) * size / 65535.0));
}

namespace {

// The client windows below W (W itself when it is one), depth first.
void CollectClients(Display* d, Window w, Atom wmState, std::vector<Window>& clients) {
    if (ReadXProperty(d, w, wmState, AnyPropertyType, 1).type != None) {
        clients.push_back(w);
        return;
    }
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &rootReturn, &parent, &children, &count))
        return;
    const std::unique_ptr<Window, XFreer> owned(children);
    for (unsigned i = 0; i < count; ++i)
        CollectClients(d, children[i], wmState, clients);
}

bool ShownOnScreen(Display* d, Window w) {
    XWindowAttributes attrs;
    return XGetWindowAttributes(d, w, &attrs) != 0 && attrs.map_state == IsViewable;
}

long CardinalProperty(Display* d, Window w, const char* name) {
    const XProperty p = ReadXProperty(d, w, Intern(d, name), XA_CARDINAL, 1);
    if (p.format != 32 || p.count < 1)
        return -1;
    return *reinterpret_cast<const long*>(p.data.constData());
}

} // namespace

WindowId FindProcessWindow(long long pid) {
    Display* d = OwnDisplay();
    if (!d || pid <= 0)
        return 0;
    const Window root = DefaultRootWindow(d);
    Window rootReturn = 0, parent = 0;
    Window* tops = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, root, &rootReturn, &parent, &tops, &count))
        return 0;
    const std::unique_ptr<Window, XFreer> owned(tops);
    const Atom wmState = Intern(d, "WM_STATE");
    for (unsigned i = 0; i < count; ++i) {
        // Without a window manager the top-level windows are the clients.
        std::vector<Window> clients;
        CollectClients(d, tops[i], wmState, clients);
        if (clients.empty())
            clients.push_back(tops[i]);
        for (const Window w : clients) {
            Window owner = 0;
            if (CardinalProperty(d, w, "_NET_WM_PID") == pid &&
                !XGetTransientForHint(d, w, &owner) && ShownOnScreen(d, tops[i]))
                return w;
        }
    }
    return 0;
}

void MoveWindowFrameTo(WindowId id, int x, int y) {
    Display* d = OwnDisplay();
    if (!d || id == 0)
        return;
    const auto w = static_cast<Window>(id);
    if (!WindowManagerRunning()) {
        XMoveWindow(d, w, x, y);
        XRaiseWindow(d, w);
        XFlush(d);
        return;
    }
    // North-west gravity: the point is the frame's outer top-left corner.
    constexpr long NorthWest = 1, SetX = 1 << 8, SetY = 1 << 9, FromPager = 2 << 12;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = Intern(d, "_NET_MOVERESIZE_WINDOW");
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = NorthWest | SetX | SetY | FromPager;
    ev.xclient.data.l[1] = x;
    ev.xclient.data.l[2] = y;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &ev);
    XRaiseWindow(d, w);
    XFlush(d);
}

} // namespace quillet
