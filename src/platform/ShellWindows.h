#pragma once
// The desktop and the file managers' folder windows, and the items selected in
// the one in front: read through its copy command and the clipboard, which is
// given back to the user unchanged.

#include "platform/X11Windows.h"

#include <QByteArray>
#include <QList>
#include <functional>

namespace quillet {

enum class FileManager { Other, Pcmanfm, PcmanfmQt, Thunar, Nautilus, Nemo, Caja, Dolphin };

// The file manager a window's WM_CLASS class names; Other for other programs.
FileManager FileManagerOfClass(const QByteArray& windowClass);

// Nautilus and Nemo call the previewer door themselves on [Space].
bool CallsPreviewerDoor(FileManager fm);

// Whether the window is a desktop (_NET_WM_WINDOW_TYPE_DESKTOP).
bool IsDesktopWindow(WindowId window);

// The file manager that owns a window, by its WM_CLASS.
FileManager FileManagerOfWindow(WindowId window);

struct ShellSelection {
    enum Kind {
        NoShellWindow, // the window is neither the desktop nor a folder window
        Failed,        // its selection could not be read
        Read,
    } kind = NoShellWindow;
    QList<QByteArray> uris; // what is selected, in the file manager's order
};

// The selection of Window, the window in front, when it is the desktop or a
// folder window; folder windows of file managers that call the previewer door
// are left to it while the door is open.
ShellSelection ReadShellSelection(WindowId window, bool previewerDoorOpen);
using ShellSelectionReader = std::function<ShellSelection(WindowId, bool)>;

} // namespace quillet
