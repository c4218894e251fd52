/*
 * Plays a clipboard owner on the X server. The constructor opens a connection, maps a window and
 * starts a thread, which alone uses the connection until the destructor has joined it. That thread
 * passes events to Handle: Ctrl+C leads to the clipboard being taken, and later requests for its
 * content are answered from the fixed list. Without a display no thread starts and the window id
 * stays 0.
 */
#include "FakeFileManager.h"

#include <QDeadlineTimer>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

FakeFileManager::FakeFileManager(OnCopy onCopy, QByteArray uriList)
    : onCopy_(onCopy), uriList_(std::move(uriList)) {
    display_ = XOpenDisplay(nullptr);
    if (!display_)
        return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 400, 300, 0, 0,
                                  WhitePixel(display_, DefaultScreen(display_)));
    XClassHint hint{const_cast<char*>("pcmanfm"), const_cast<char*>("Pcmanfm")};
    XSetClassHint(display_, window_, &hint);
    XStoreName(display_, window_, "fake-folder");
    XWMHints wm{};
    wm.flags = InputHint;
    wm.input = True;
    XSetWMHints(display_, window_, &wm);
    XSelectInput(display_, window_, KeyPressMask);
    XMapWindow(display_, window_);
    XFlush(display_);
    thread_ = std::thread([this] { Run(); });
}

FakeFileManager::~FakeFileManager() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    // Null after Quit, where the thread has closed the connection itself; joining first makes that
    // visible here and avoids a second close.
    if (display_)
        XCloseDisplay(display_);
}

unsigned long FakeFileManager::Intern(const char* name) const {
    return XInternAtom(display_, name, False);
}

void FakeFileManager::Run() {
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    while (!stop_) {
        // Xlib may already have read events into its own queue, where poll cannot see them, so the
        // queue is emptied before waiting.
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (!Handle(event))
                return;
        }
        if (takeAtMs_ >= 0 && QDeadlineTimer::current().deadline() >= takeAtMs_) {
            takeAtMs_ = -1;
            TakeClipboard(CurrentTime);
        }
        // The 50 ms limit lets the loop notice stop_ and a due takeAtMs_ without any event: a copy
        // at 5000 is due at 6000 and happens at the first pass after that.
        poll(&fd, 1, 50);
    }
}

bool FakeFileManager::Handle(XEvent& event) {
    if (event.type == KeyPress && (event.xkey.state & ControlMask) &&
        XLookupKeysym(&event.xkey, 0) == XK_c) {
        if (onCopy_ == OnCopy::ServeLate) {
            takeAtMs_ = QDeadlineTimer::current().deadline() + 1000;
            return true;
        }
        TakeClipboard(event.xkey.time);
        if (onCopy_ == OnCopy::Quit) {
            XCloseDisplay(display_);
            display_ = nullptr;
            return false;
        }
    } else if (event.type == SelectionRequest && onCopy_ != OnCopy::NeverAnswer) {
        Answer(event);
    }
    return true;
}

void FakeFileManager::TakeClipboard(unsigned long time) {
    XSetSelectionOwner(display_, Intern("CLIPBOARD"), window_, time);
    XFlush(display_);
    copied_ = true;
}

void FakeFileManager::Answer(const XEvent& request) {
    const XSelectionRequestEvent& r = request.xselectionrequest;
    // Older requestors send no property; by convention the target's name then serves as the
    // property.
    const unsigned long property = r.property != None ? r.property : r.target;
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = r.requestor;
    reply.selection = r.selection;
    reply.target = r.target;
    reply.time = r.time;
    // None tells the requestor that the conversion was refused; it stays so for targets other than
    // the two below.
    reply.property = None;
    const unsigned long uriList = Intern("text/uri-list");
    if (r.target == Intern("TARGETS")) {
        // Xlib takes format 32 data as an array of longs, whatever their size.
        const unsigned long targets[] = {Intern("TARGETS"), uriList};
        XChangeProperty(display_, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(targets), 2);
        reply.property = property;
    } else if (r.target == uriList) {
        XChangeProperty(display_, r.requestor, property, uriList, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(uriList_.constData()),
                        int(uriList_.size()));
        reply.property = property;
    }
    XSendEvent(display_, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(display_);
}
