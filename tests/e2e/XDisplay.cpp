/*
 * Reads and drives windows of other processes over one Xlib connection opened in the constructor.
 * Property reads go through PropertyOf, which checks the item width before Values, AtomNames or
 * Text copy the items out. Requests to the window manager go through SendToRoot as client messages
 * on the root window, so they return before the manager has acted. SyncWithWindowManager is the
 * way to wait for it. Apart from the constructor and destructor, the methods need an open display.
 */
#include "XDisplay.h"

#include <QDeadlineTimer>
#include <QThread>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <memory>
#include <utility>

namespace {

// The windows looked at belong to other processes and may go at any moment.
int IgnoreErrors(Display*, XErrorEvent*) {
    // Xlib's default handler ends the process on a protocol error such as BadWindow; returning
    // here lets the failed call report through its own result.
    return 0;
}

struct XFreer {
    void operator()(void* data) const { XFree(data); }
};

// Property Atom of Window when its items are Format bits wide: the items and
// how many there are; null when it is not set, of another width or the window
// does not exist.
std::pair<std::unique_ptr<unsigned char, XFreer>, unsigned long>
PropertyOf(Display* d, Window window, Atom atom, int format) {
    // AnyPropertyType skips the type check, so only the item width is compared. The length 1024
    // counts 32-bit units, which limits a read to 1024 items of format 32 or 4096 bytes of format
    // 8.
    Atom type = None;
    int actual = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(d, window, atom, 0, 1024, False, AnyPropertyType, &type,
                                          &actual, &count, &after, &data);
    // Owned before any check, so the buffer is freed on the rejecting path too. An unset property
    // comes back with actual 0, which matches no requested format and gives null.
    std::unique_ptr<unsigned char, XFreer> owned(data);
    if (status != Success || actual != format)
        owned.reset();
    return {std::move(owned), count};
}

// XDestroyImage frees the pixel data along with the structure; XFree would release just the
// structure.
struct ImageDestroyer {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

} // namespace

void XDisplay::Closer::operator()(_XDisplay* display) const {
    XCloseDisplay(display);
}

// The handler is global to the process, not to this connection. When the open fails display_ stays
// null, and unique_ptr then never calls Closer.
XDisplay::XDisplay() : display_(XOpenDisplay(nullptr)) {
    XSetErrorHandler(IgnoreErrors);
}

XDisplay::~XDisplay() = default;

XDisplay::WindowId XDisplay::Root() const {
    return DefaultRootWindow(display_.get());
}

// False makes the server create a name it does not know yet, so an unknown name still yields a
// valid atom, and a lookup with it simply finds nothing set.
unsigned long XDisplay::Atom(const char* name) const {
    return XInternAtom(display_.get(), name, False);
}

std::vector<unsigned long> XDisplay::Values(WindowId window, const char* name) const {
    const auto [data, count] = PropertyOf(display_.get(), window, Atom(name), 32);
    if (!data)
        return {};
    // Xlib hands 32-bit items over as longs.
    const auto* items = reinterpret_cast<const unsigned long*>(data.get());
    // Two pointers select the range constructor, which copies the items before data frees the Xlib
    // buffer.
    return {items, items + count};
}

XDisplay::WindowId XDisplay::SelectionOwner(const char* name) const {
    return XGetSelectionOwner(display_.get(), Atom(name));
}

QString XDisplay::Text(WindowId window, const char* name) const {
    const auto [data, count] = PropertyOf(display_.get(), window, Atom(name), 8);
    if (!data)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(data.get()), qsizetype(count));
}

QStringList XDisplay::AtomNames(WindowId window, const char* name) const {
    QStringList names;
    for (unsigned long atom : Values(window, name)) {
        const std::unique_ptr<char, XFreer> text(XGetAtomName(display_.get(), atom));
        if (text)
            names << QString::fromLatin1(text.get());
    }
    return names;
}

void XDisplay::SendToRoot(WindowId window, const char* type,
                          std::initializer_list<long> data) const {
    // Zeroed first, so items the caller leaves out are sent as 0. The event has room for five
    // longs, the most Data may hold.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = Atom(type);
    event.xclient.format = 32;
    int i = 0;
    for (const long item : data)
        event.xclient.data.l[i++] = item;
    XSendEvent(display_.get(), Root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    // No reply is read here, so without the flush the request could stay in Xlib's output buffer.
    XFlush(display_.get());
}

// Source 2: from a pager, that is, the user asks for it.
void XDisplay::RequestState(WindowId window, bool add, const char* first,
                            const char* second) const {
    // The first item is the action, 1 to add and 0 to remove; both states change in one request.
    SendToRoot(window, "_NET_WM_STATE", {add ? 1 : 0, long(Atom(first)), long(Atom(second)), 2});
}

void XDisplay::RequestClose(WindowId window) const {
    // The 0 is the timestamp, the 2 the same pager source as in RequestState.
    SendToRoot(window, "_NET_CLOSE_WINDOW", {0, 2});
}

QSize XDisplay::Size(WindowId window) const {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_.get(), window, &attributes) == 0)
        return {};
    return {attributes.width, attributes.height};
}

QImage XDisplay::Grab(WindowId window) const {
    XWindowAttributes attributes{};
    // XGetImage fails with BadMatch on an unmapped window. The window may still vanish after this
    // check, hence the second test on the image itself.
    if (XGetWindowAttributes(display_.get(), window, &attributes) == 0 ||
        attributes.map_state != IsViewable)
        return {};
    const std::unique_ptr<XImage, ImageDestroyer> image(
        XGetImage(display_.get(), window, 0, 0, unsigned(attributes.width),
                  unsigned(attributes.height), AllPlanes, ZPixmap));
    if (!image)
        return {};
    QImage out(attributes.width, attributes.height, QImage::Format_RGB32);
    // XGetPixel hides the image's byte order and padding. The value is used as 0xRRGGBB with the
    // alpha forced on: 0x123456 becomes 0xFF123456.
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x)
            out.setPixel(x, y, QRgb(XGetPixel(image.get(), x, y)) | 0xFF000000u);
    }
    return out;
}

QPoint XDisplay::Pointer() const {
    Window root = 0, child = 0;
    int x = 0, y = 0, winX = 0, winY = 0;
    unsigned mask = 0;
    XQueryPointer(display_.get(), Root(), &root, &child, &x, &y, &winX, &winY, &mask);
    return {x, y};
}

void XDisplay::MovePointer(QPoint where) const {
    // With None as source the move is unconditional, and with the root as destination the
    // coordinates are absolute.
    XWarpPointer(display_.get(), None, Root(), 0, 0, 0, 0, where.x(), where.y());
    XSync(display_.get(), False);
}

XDisplay::WindowId XDisplay::FocusedWindow() const {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_.get(), &focus, &revert);
    // PointerRoot is a constant, not a window, so it must not reach callers as an id; None is
    // already 0.
    return focus == PointerRoot || focus == Root() ? 0 : focus;
}

void XDisplay::Focus(WindowId window) const {
    XSetInputFocus(display_.get(), window, RevertToParent, CurrentTime);
    XSync(display_.get(), False);
}

XDisplay::WindowId XDisplay::OpenWindow(const char* name, QRect area) const {
    Display* d = display_.get();
    const Window w = XCreateSimpleWindow(d, Root(), area.x(), area.y(), unsigned(area.width()),
                                         unsigned(area.height()), 0, 0, WhitePixel(d, 0));
    // The hints are set before mapping because the manager reads them when it handles the map
    // request. The US flags mark position and size as the user's choice.
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = area.x();
    hints.y = area.y();
    hints.width = area.width();
    hints.height = area.height();
    XSetWMNormalHints(d, w, &hints);
    XStoreName(d, w, name);
    XMapRaised(d, w);
    XSync(d, False);
    return w;
}

bool XDisplay::SyncWithWindowManager(int ms) const {
    Display* d = display_.get();
    // Never mapped, so the manager does not manage it; a fresh window also has no old answer that
    // could be mistaken for the new one.
    const Window probe = XCreateSimpleWindow(d, Root(), 0, 0, 1, 1, 0, 0, 0);
    SendToRoot(probe, "_NET_REQUEST_FRAME_EXTENTS", {});
    const QDeadlineTimer deadline(ms);
    bool answered = false;
    // The property is read before the deadline is tested, so even with Ms at 0 it is looked at
    // once.
    while (!(answered = !Values(probe, "_NET_FRAME_EXTENTS").empty()) && !deadline.hasExpired())
        QThread::msleep(10); // poll interval
    XDestroyWindow(d, probe);
    XSync(d, False);
    return answered;
}
