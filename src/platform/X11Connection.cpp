/*
 * Opens a separate X connection and reads window properties in one request each, where a failed
 * read and an unset property both come back as type None.
 */
#include "platform/X11Connection.h"

#include <QGuiApplication>

#include "platform/X11Properties.h"
#include <X11/Xatom.h>

namespace quillet {

namespace {

// Window ids of other clients may vanish at any time; a bad id must not end the program.
int IgnoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

void DisplayCloser::operator()(_XDisplay* d) const {
    XCloseDisplay(d);
}

DisplayPtr OpenOwnConnection() {
    if (QGuiApplication::platformName() != u"xcb")
        return nullptr;
    // The handler holds for the whole process, so errors on other Xlib connections are ignored
    // too.
    XSetErrorHandler(IgnoreXErrors);
    return DisplayPtr(XOpenDisplay(nullptr));
}

XProperty ReadXProperty(Display* d, Window w, Atom property, Atom type, long maxLongs) {
    XProperty p;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(d, w, property, 0, maxLongs, False, type, &p.type,
                                          &p.format, &p.count, &after, &data);
    const std::unique_ptr<unsigned char, XFreer> owned(data);
    if (status != Success || p.type == None) {
        p.type = None;
        return p;
    }
    // With an 8-byte long, three 32-bit items take 24 bytes here, not 12.
    const int itemSize = p.format == 32 ? int(sizeof(long)) : p.format / 8;
    if (data)
        p.data = QByteArray(reinterpret_cast<const char*>(data), qsizetype(p.count) * itemSize);
    return p;
}

Window WindowProperty(Display* d, Window w, const char* name) {
    const XProperty p = ReadXProperty(d, w, XInternAtom(d, name, False), XA_WINDOW, 1);
    // For a property of another type Xlib reports the real type and no items, so the data may be
    // empty.
    if (p.type != XA_WINDOW || p.format != 32 || p.count < 1)
        return 0;
    return *reinterpret_cast<const unsigned long*>(p.data.constData());
}

} // namespace quillet
