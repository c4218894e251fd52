#pragma once
// The end-to-end tests' own connection to the X display: properties, requests
// and pixels of real windows, read as a window manager or a pager would.

#include <QImage>
#include <QPoint>
#include <QRect>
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

    // Where the pointer is on the screen, and putting it somewhere, as the user would.
    QPoint Pointer() const;
    void MovePointer(QPoint where) const;

    // The window that has the keyboard focus; 0 for none or the root.
    WindowId FocusedWindow() const;
    // Gives Window the keyboard focus at the server's current time.
    void Focus(WindowId window) const;

    // Shows a plain top-level window named Name of this connection at Area,
    // which a window manager keeps (the user chose it). It goes with the
    // connection.
    WindowId OpenWindow(const char* name, QRect area) const;

    // Returns once the window manager has handled everything the display had
    // for it before this call: a frame-extents request for a window it does
    // not manage is answered in turn. False without an answer within Ms.
    bool SyncWithWindowManager(int ms = 10000) const;

private:
    unsigned long Atom(const char* name) const;
    // A client message of Type about Window, with up to five data items.
    void SendToRoot(WindowId window, const char* type, std::initializer_list<long> data) const;

    struct Closer {
        void operator()(_XDisplay* display) const;
    };
    std::unique_ptr<_XDisplay, Closer> display_;
};
