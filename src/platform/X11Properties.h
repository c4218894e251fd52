#pragma once
// Plain reads of window properties that several platform pieces share (for
// .cpp files: this brings in Xlib).

#include "platform/X11Connection.h"

#include <QByteArray>
#include <X11/Xlib.h>

namespace quillet {

struct XFreer {
    void operator()(void* data) const { XFree(data); }
};

// A property as stored: its type, item size (8, 16, 32) and bytes; 32-bit items
// are longs, as Xlib hands them over. Type None when the property is not set.
struct XProperty {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    QByteArray data;
};
XProperty ReadXProperty(Display* d, Window w, Atom property, Atom type = AnyPropertyType,
                        long maxLongs = 1 << 20);

// The first item of a WINDOW property; 0 when it is not set.
Window WindowProperty(Display* d, Window w, const char* name);

} // namespace quillet
