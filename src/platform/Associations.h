#pragma once
// Program associations: which program opens a file type. Follows the freedesktop
// MIME associations (mimeapps.list, mimeinfo.cache, desktop entries) with the XDG
// base folders read from the environment at every call.

#include <QString>
#include <QStringList>
#include <optional>

namespace quillet {

// Full path of the program that opens files with extension Ext (dot included,
// such as ".wav"); "" when no program is associated.
QString FindAssociatedExe(const QString& ext);

// Full path of the program that opens the existing file Path; "" when the file
// does not exist or no program is associated. The type comes from the name,
// and from the content only when the name is unknown or ambiguous.
QString FindFileExecutable(const QString& path);

// Desktop file id (such as "mpv.desktop") of the default application for
// MimeType, falling back to its parent types; "" when none is usable.
QString DefaultDesktopEntryFor(const QString& mimeType);

// Full path of the desktop entry file with id DesktopId in the applications
// folders, the first folder in precedence order that has it; "" when none.
QString FindDesktopEntryFile(const QString& desktopId);

// Full path of the program that the desktop entry file starts: the first
// argument of its Exec key. "" when the entry is not a usable application
// (not Type=Application, Hidden, failing TryExec, no Exec), the program
// cannot be found, or the entry is Quillet's own or starts Quillet: then the
// next handler of a type counts, or none.
QString DesktopEntryProgram(const QString& desktopFilePath);

// The command that the desktop entry file runs to open File: its Exec line
// with the field codes expanded and the program as a full path. nullopt when
// the entry is not a usable application.
std::optional<QStringList> DesktopEntryCommand(const QString& desktopFilePath, const QString& file);

} // namespace quillet
