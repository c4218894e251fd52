#include "platform/X11Windows.h"

#include "platform/X11Properties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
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

// An unmapped window of our own, for the time stamps of its property changes.
class StampWindow {
public:
    explicit StampWindow(Display* d)
        : d_(d), window_(XCreateSimpleWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, 0)),
          property_(Intern(d, "_QUILLET_TIME_STAMP")) {
        XSelectInput(d, window_, PropertyChangeMask);
    }
    ~StampWindow() { XDestroyWindow(d_, window_); }
    StampWindow(const StampWindow&) = delete;
    StampWindow& operator=(const StampWindow&) = delete;

    // The server's time now: appending nothing to a property changes nothing
    // but still has the server announce the change with its time.
    Time Now() const {
        XChangeProperty(d_, window_, property_, XA_CARDINAL, 32, PropModeAppend, nullptr, 0);
        XEvent ev;
        XIfEvent(d_, &ev, &StampWindow::IsStamp,
                 reinterpret_cast<XPointer>(const_cast<StampWindow*>(this)));
        return ev.xproperty.time;
    }

private:
    static Bool IsStamp(Display*, XEvent* ev, XPointer self) {
        const auto* stamp = reinterpret_cast<const StampWindow*>(self);
        return ev->type == PropertyNotify && ev->xproperty.window == stamp->window_ &&
               ev->xproperty.atom == stamp->property_;
    }

    Display* d_;
    Window window_;
    Atom property_;
};

Time ServerTime(Display* d) {
    static const StampWindow stamp(d);
    return stamp.Now();
}

// The user's last action on the window was now. Where the toolkit keeps that
// time on a window of its own, named on the window, it goes there.
void SetUserTime(Display* d, Window w, Time now) {
    const Window timeWindow = WindowProperty(d, w, "_NET_WM_USER_TIME_WINDOW");
    const long value = long(now);
    XChangeProperty(d, timeWindow != 0 ? timeWindow : w, Intern(d, "_NET_WM_USER_TIME"),
                    XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
}

} // namespace

// Asked by a pager or taskbar (source 2), managers let the window come to the
// front; asked by the application itself, they may only mark it as wanting
// attention. The pointer stays where the user left it.
bool ActivateWindow(WindowId id) {
    Display* d = OwnDisplay();
    if (!d)
        return false;
    if (id == 0)
        return true;
    const auto w = static_cast<Window>(id);
    const Time now = ServerTime(d);
    if (WindowManagerRunning()) {
        constexpr long FromPager = 2;
        SetUserTime(d, w, now);
        SendClientMessage(d, DefaultRootWindow(d), w, Intern(d, "_NET_ACTIVE_WINDOW"), FromPager,
                          long(now), 0);
        return true;
    }
    XRaiseWindow(d, w);
    XSetInputFocus(d, w, RevertToParent, now);
    XFlush(d);
    return true;
}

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
