#pragma once
// Quillet is never the program that opens a file for Quillet: a preview handed to
// itself as player, converter or default program would come straight back, again
// and again. Associations treat Quillet's own desktop entry, and any entry whose
// program is Quillet, as no program at all.

#include <QString>

namespace quillet {

// The desktop file id of Quillet's menu entry, without ".desktop"; also the
// name of its icon.
inline constexpr char QuilletAppId[] = "jp.vantreel.Quillet";

// True when EntryFile (a desktop entry's path) is Quillet's menu entry.
bool IsQuilletDesktopEntry(const QString& entryFile);

// True when Program (a program's full path) is a Quillet program, through any
// links: the window program, the launcher beside it, or the running program.
bool IsQuilletProgram(const QString& program);

} // namespace quillet
