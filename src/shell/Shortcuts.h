#pragma once
// Shortcut files: the desktop entries the program makes on the desktop and in
// the autostart folder, and reading the target of a shortcut, whether a
// desktop entry or a Windows .lnk file.

#include <QString>

namespace quillet {

// Writes a desktop entry to Target in Folder, named Name (or, when Name is empty,
// after the target's file name); one to the running program carries its icon.
// True when the file was saved.
bool CreateShortcut(const QString& target, const QString& folder, const QString& name);

// The target stored in a shortcut file (.lnk or .desktop), or "" when the file
// cannot be read as a shortcut or names no file-system target here.
QString ResolveShortcut(const QString& shortcutPath);

// Stored when it is an absolute local path, else "". A Windows path (C:\x,
// \\server\share\x, %windir%\x) or a relative one names no file here: opened
// as it is, it would name a file in the program's working folder.
QString LocalShortcutTarget(const QString& stored);

// The full path of the first shortcut file directly in Folder whose target
// equals Target when ASCII letters are compared without regard to case; "" when
// none does. Throws std::runtime_error when Folder does not exist.
QString FindShortcutTo(const QString& target, const QString& folder);

// The file CreateShortcut writes: Folder, a delimiter, then Name or the target's
// file name followed by "へのショートカット", then ".desktop".
QString ShortcutFilePath(const QString& target, const QString& folder, const QString& name);

// The Exec line of a shortcut. The running program gets "/S" in the startup
// folder (both compared exactly) and the dropped-file field code elsewhere;
// other targets get no arguments.
QString ShortcutExecLine(const QString& target, const QString& folder, const QString& startupFolder,
                         const QString& runningProgram);

// True for names ending in ".lnk" or ".desktop", ASCII letters in any case.
bool IsShortcutFileName(const QString& fileName);

} // namespace quillet
