#pragma once
// The icon of the shortcuts the program makes to itself: its installed icon by
// name where the desktop looks it up, else an icon file by its path.

#include "platform/FileAccess.h"

#include <QString>
#include <QStringList>

namespace quillet {

// The Icon value for a shortcut to the program in ProgramFolder (with a trailing
// delimiter). The install's icon (PREFIX/share/icons/hicolor/scalable/apps, the
// program folder being PREFIX/lib/quillet) by name when PREFIX/share is one of
// DataDirs, where desktops look for themes; by its path when it is not. A build
// tree has no theme: the icon file beside the program. "" when neither exists.
QString ShortcutIconFor(const QString& programFolder, const QStringList& dataDirs,
                        const FileProbe& isFile);

// ShortcutIconFor the running program, with the XDG data folders of the
// environment.
QString RunningProgramIcon();

} // namespace quillet
