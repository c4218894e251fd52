#pragma once
// Path helpers shared by every subsystem: the path delimiter, the last component
// and the extension of a path, and the program folder.

#include <QString>
#include <stdexcept>

namespace quillet {

// The one path delimiter; texts that join paths use it.
inline constexpr QChar PathDelim = u'/';

// Raised when a path holds a character that is not allowed in paths.
class InvalidPathError : public std::runtime_error {
public:
    explicit InvalidPathError(const QString& path);
};

// True for the one character a Linux path cannot hold, NUL. Control characters,
// '"', '<', '>', '|' and the wildcards are ordinary name characters there ("/"
// only ever separates names).
bool IsInvalidPathChar(QChar c);

// True when Path holds a character not allowed in paths.
bool HasInvalidPathChar(const QString& path);

// The extension of the last component as ExtractFileExt gives it, for any text:
// it never throws.
QString FileExtOf(const QString& path);

// The last component of Path: what follows the last delimiter. Throws
// InvalidPathError when Path holds a character not allowed in paths.
QString ExtractFileName(const QString& path);

// The text from the last "." of the last component to its end, the dot included;
// empty when that component has no dot. Throws like ExtractFileName.
QString ExtractFileExt(const QString& path);

// Folder part of Path up to and including its last delimiter ("" when none).
QString ExtractFilePath(const QString& path);

// Lower-cases the ASCII letters A to Z only.
QString AsciiLower(const QString& text);

// Upper-cases the ASCII letters a to z only.
QString AsciiUpper(const QString& text);

// Path with one trailing delimiter added when it has none.
QString IncludeTrailingDelimiter(const QString& path);

// Path without its trailing delimiter (the root "/" stays).
QString ExcludeTrailingDelimiter(const QString& path);

// The command that starts Program: the launcher beside it when Program is the
// window program, so that shortcuts go through the launcher; else Program.
QString CommandPathOf(const QString& program);

// The folder, with a trailing delimiter, for the work files (the archive work
// folder and the converter's output): the program folder while it can be
// written, as in a build tree or a per-user install; else "quillet" in the
// user's cache folder, since an installed program folder belongs to root.
QString WorkHomeFor(const QString& programFolder, bool programFolderWritable,
                    const QString& cacheFolder);

// Full path of the running program as users start it: CommandPathOf the running
// program file (/proc/self/exe).
QString RunningProgramPath();

} // namespace quillet
