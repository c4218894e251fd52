#pragma once
// Looking at and reading files by their exact names. Only regular files are ever
// read: a named pipe would block the window until somebody writes into it, and a
// device such as /dev/zero never ends. Every read has a limit.

#include <QDateTime>
#include <QMimeType>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QFile;

namespace quillet {

enum class PathKind {
    Missing, // nothing there, or a link to nothing
    File,    // a regular file
    Folder,
    Special // a named pipe, a socket or a device
};

// What Path names, links followed.
PathKind KindOfPath(const QString& path);

inline bool IsFolder(const QString& path) {
    return KindOfPath(path) == PathKind::Folder;
}
inline bool IsRegularFile(const QString& path) {
    return KindOfPath(path) == PathKind::File;
}
// A test of a path such as IsRegularFile, which decisions take so that tests
// can stand in for the file system.
using FileProbe = std::function<bool(const QString& path)>;

// Anything but a folder: a regular or a special file.
inline bool IsExistingFile(const QString& path) {
    const PathKind kind = KindOfPath(path);
    return kind == PathKind::File || kind == PathKind::Special;
}

// True when the running user may make and delete files in the folder Path.
bool IsWritableFolder(const QString& path);

// "inode/fifo", "inode/socket", "inode/chardevice" or "inode/blockdevice" for a
// special file, "inode/directory" for a folder; "" for a regular or missing file.
QString InodeTypeName(const QString& path);

// The type of the file by its name and first bytes; special files and folders by
// their kind alone, without opening them.
QMimeType FileMimeType(const QString& path);

// The regular file Path names, open for reading; nullptr with the reason in Why
// when it is missing, a folder, a special file or cannot be opened. Opening never
// blocks.
std::unique_ptr<QFile> OpenRegularFile(const QString& path, QString* why = nullptr);

// At most Limit bytes from the start of the regular file Path; nothing with the
// reason in Why as OpenRegularFile, or when reading fails.
std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 limit,
                                          QString* why = nullptr);

// Settings and key files are read up to this size and what lies beyond counts as
// absent: a huge one would otherwise be read again for every value looked up.
constexpr qint64 MaxSettingsFileBytes = 4 * 1024 * 1024;

// The start of a settings or key file, up to MaxSettingsFileBytes; empty when it
// is not a regular file that can be read.
QByteArray ReadSettingsFile(const QString& path);

// The size of a regular file that can be opened for reading; nothing otherwise.
std::optional<qint64> ReadableFileSize(const QString& path);

// The last write time in local time; invalid when Path does not exist.
QDateTime LastWriteTime(const QString& path);

} // namespace quillet
