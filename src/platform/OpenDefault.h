#pragma once
// Opens a file, folder or address with the program the desktop associates with
// it, as a double-click in a file manager or a click on a link does.

#include <QString>
#include <QStringList>

#include <functional>

namespace quillet {

// The command that runs a program in a terminal window: the terminal and its
// options, to which the program and its arguments are added as they are
// (such as "x-terminal-emulator", "-e"); empty when there is no terminal.
using TerminalLookup = std::function<QStringList()>;

// The user's terminal: x-terminal-emulator on PATH, the one the system is
// configured to use.
QStringList FindTerminal();

// Starts the default program for Target: an existing local path (a relative one
// is taken from the current folder) or an address such as "https://...",
// "mailto:..." or "file:///...". True when the program was started; false when
// the file does not exist, nothing is associated with it, or the program could
// not be started. The program runs detached and outlives this process. A
// program that wants a terminal (Terminal=true) runs in the one Terminal finds,
// and cannot be started without one.
bool OpenWithDefaultProgram(const QString& target, const TerminalLookup& terminal = FindTerminal);

} // namespace quillet
