#pragma once
// Desktops that run launchers from the desktop folder only once they are
// trusted keep that mark in the file's metadata, not in the file.

#include <QString>

namespace quillet {

// Marks the desktop entry at Path as trusted for the desktops that ask for it,
// with the desktop's own metadata tool when it is installed. Best effort: the
// entry works without the mark where a desktop does not need one.
void MarkLauncherTrusted(const QString& path);

} // namespace quillet
