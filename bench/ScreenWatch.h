#pragma once
// Timing a preview on the real program's pixels: its window is grabbed every few
// milliseconds and every frame that differs is kept until nothing has changed
// for a while. "content" is the first frame in which at least 90% of the pixels
// that change on the way to the last frame hold their final value; "final" is
// the frame after which the window stays within 64 pixels of its last state.

#include "BenchSupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

struct Frame {
    qint64 atUs;
    QByteArray pixels;
};

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// The viewable window of process Pid at least 300 pixels wide, among the root's
// children or, under a window manager, inside their frames.
inline Window WindowOf(Display* d, qint64 pid, Window parent = 0, int depth = 0) {
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, parent ? parent : DefaultRootWindow(d), &root, &up, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        XWindowAttributes attributes{};
        if (XGetWindowProperty(d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) == Success &&
            data && items == 1 && qint64(*reinterpret_cast<unsigned long*>(data)) == pid &&
            XGetWindowAttributes(d, children[i], &attributes) &&
            attributes.map_state == IsViewable && attributes.width >= 300)
            found = children[i];
        if (data)
            XFree(data);
        if (found == 0 && depth == 0)
            found = WindowOf(d, pid, children[i], 1);
    }
    if (children)
        XFree(children);
    return found;
}

inline QByteArray Grab(Display* d, Window w) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a))
        return {};
    XImage* image =
        XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image)
        return {};
    QByteArray bytes(image->data, qsizetype(image->bytes_per_line) * image->height);
    XDestroyImage(image);
    return bytes;
}

// Before, then every frame that differs until nothing has changed for Quiet ms.
inline std::vector<Frame> Watch(Display* d, Window w, QByteArray before, const QElapsedTimer& clock,
                                int quietMs) {
    std::vector<Frame> frames{{0, std::move(before)}};
    qint64 lastChange = clock.elapsed();
    while (clock.elapsed() - lastChange < quietMs) {
        QCoreApplication::processEvents();
        QByteArray now = Grab(d, w);
        if (now != frames.back().pixels) {
            frames.push_back({clock.nsecsElapsed() / 1000, std::move(now)});
            lastChange = clock.elapsed();
        }
        QThread::usleep(2000);
    }
    return frames;
}

inline qint64 Differing(const QByteArray& a, const QByteArray& b) {
    const auto* pa = reinterpret_cast<const quint32*>(a.constData());
    const auto* pb = reinterpret_cast<const quint32*>(b.constData());
    const qsizetype n = std::min(a.size(), b.size()) / 4;
    qint64 count = 0;
    for (qsizetype i = 0; i < n; ++i)
        count += (pa[i] & 0xFFFFFF) != (pb[i] & 0xFFFFFF);
    return count;
}

// Content and final times in ms after the call, as the header says.
inline std::pair<double, double> Times(const std::vector<Frame>& frames, qint64 startUs) {
    const QByteArray& first = frames.front().pixels;
    const QByteArray& last = frames.back().pixels;
    const qint64 changing = std::max<qint64>(1, Differing(first, last));
    double content = -1, final = -1;
    for (const Frame& f : frames) {
        if (content < 0 && Differing(f.pixels, last) <= changing / 10)
            content = (f.atUs - startUs) / 1000.0;
        if (final < 0 && Differing(f.pixels, last) <= 64)
            final = (f.atUs - startUs) / 1000.0;
    }
    return {content, final};
}
