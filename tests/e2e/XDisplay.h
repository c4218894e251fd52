#pragma once
// The end-to-end tests' own connection to the X display: properties, requests
// and pixels of real windows, read as a window manager or a pager would.

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <vector>

struct _XDisplay;

class XDisplay {
public:
    using WindowId = unsigned long;

    // Opens $DISPLAY; IsOpen() is false when there is none.
    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool IsOpen() const { return display_ != nullptr; }
    WindowId Root() const;

    // The 32-bit items of property Name of Window (CARDINAL, WINDOW, ATOM ...);
    // empty when it is not set or the window does not exist.
    std::vector<unsigned long> Values(WindowId window, const char* name) const;

    // The UTF-8 text property Name of Window (_NET_WM_NAME ...); empty when unset.
    QString Text(WindowId window, const char* name) const;

    // The names of the atoms of the ATOM list property Name of Window.
    QStringList AtomNames(WindowId window, const char* name) const;

    // Asks the window manager, through the root window, to add (or remove) the
    // states First and Second ("_NET_WM_STATE_MAXIMIZED_VERT" ...) of Window.
    void RequestState(WindowId window, bool add, const char* first, const char* second) const;

    // Asks the window manager, through the root window, to close Window as its
    // close button would.
    void RequestClose(WindowId window) const;

    // The window that owns the selection Name ("CLIPBOARD"); 0 when none does.
    WindowId SelectionOwner(const char* name) const;

    // Size of Window; empty when it does not exist.
    QSize Size(WindowId window) const;

    // The pixels of Window as the screen shows them; null when it is not viewable.
    QImage Grab(WindowId window) const;

private:
    unsigned long Atom(const char* name) const;
    // A client message of Type about Window, with up to five data items.
    void SendToRoot(WindowId window, const char* type, std::initializer_list<long> data) const;

    struct Closer {
        void operator()(_XDisplay* display) const;
    };
    std::unique_ptr<_XDisplay, Closer> display_;
};
