#pragma once
// Opens a file, folder or address with the program the desktop associates with
// it, as a double-click in a file manager or a click on a link does.

#include <QString>

namespace quillet {

// Starts the default program for Target: an existing local path (a relative one
// is taken from the current folder) or an address such as "https://...",
// "mailto:..." or "file:///...". True when the program was started; false when
// the file does not exist, nothing is associated with it, or the program could
// not be started. The program runs detached and outlives this process.
bool OpenWithDefaultProgram(const QString& target);

} // namespace quillet
