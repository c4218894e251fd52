/*
 * Answers questions about paths in two ways. KindOfPath, InodeTypeName and LastWriteTime ask stat
 * and open nothing, while everything that needs contents or a readable size goes through
 * OpenRegularFile, which checks the opened descriptor itself. ReadSettingsFile is ReadRegularFile
 * with a fixed limit, and failures come back as empty results, with a reason where the caller
 * passes Why.
 */
#include "platform/FileAccess.h"

#include "platform/NativeNames.h"
#include "platform/UniqueFd.h"

#include <QFile>
#include <QMimeDatabase>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {

namespace {

// Spare room beyond the measured size, and the least a full buffer grows by unless the limit is
// nearer.
constexpr qint64 GrowthChunk = 64 * 1024;

void SetWhy(QString* why, const QString& text) {
    if (why)
        *why = text;
}

QString ErrnoText() {
    // Call this straight after the failed call, before another one changes errno.
    return QString::fromLocal8Bit(std::strerror(errno));
}

std::optional<struct stat> StatOf(const QString& path) {
    struct stat st {};
    // Every failure of stat counts as missing, including a parent folder that may not be searched.
    if (path.isEmpty() || ::stat(ToNativeName(path).constData(), &st) != 0)
        return std::nullopt;
    return st;
}

PathKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode))
        return PathKind::File;
    return S_ISDIR(mode) ? PathKind::Folder : PathKind::Special;
}

} // namespace

PathKind KindOfPath(const QString& path) {
    const std::optional<struct stat> st = StatOf(path);
    return st ? KindOfMode(st->st_mode) : PathKind::Missing;
}

bool IsWritableFolder(const QString& path) {
    // Making or deleting an entry takes search permission on the folder as well as write
    // permission.
    return IsFolder(path) && ::access(ToNativeName(path).constData(), W_OK | X_OK) == 0;
}

QString InodeTypeName(const QString& path) {
    const std::optional<struct stat> st = StatOf(path);
    if (!st || S_ISREG(st->st_mode))
        return {};
    if (S_ISDIR(st->st_mode))
        return QStringLiteral("inode/directory");
    if (S_ISFIFO(st->st_mode))
        return QStringLiteral("inode/fifo");
    if (S_ISSOCK(st->st_mode))
        return QStringLiteral("inode/socket");
    // Only the two device kinds are left here.
    return S_ISBLK(st->st_mode) ? QStringLiteral("inode/blockdevice")
                                : QStringLiteral("inode/chardevice");
}

QMimeType FileMimeType(const QString& path) {
    const QMimeDatabase db;
    const QString inode = InodeTypeName(path);
    if (!inode.isEmpty())
        return db.mimeTypeForName(inode);
    // Without a '/' lastIndexOf gives -1, so mid(0) keeps the whole name.
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    if (const std::unique_ptr<QFile> file = OpenRegularFile(path))
        return db.mimeTypeForFileNameAndData(name, file.get());
    // The file could not be opened, so its extension alone decides.
    return db.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
}

std::unique_ptr<QFile> OpenRegularFile(const QString& path, QString* why) {
    // Non-blocking, so that a named pipe put in the file's place cannot hold the
    // open; the check on the open descriptor is the one that counts.
    UniqueFd fd(
        ::open(ToNativeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.Get() < 0) {
        SetWhy(why, ErrnoText());
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        // When fstat itself fails, st is still zeroed and the second text is used.
        SetWhy(why, S_ISDIR(st.st_mode) ? QStringLiteral("フォルダーです")
                                        : QStringLiteral("通常のファイルではありません"));
        return nullptr;
    }
    ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    auto file = std::make_unique<QFile>();
    if (!file->open(fd.Get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        SetWhy(why, file->errorString());
        return nullptr;
    }
    // Only after QFile has taken the descriptor: until then fd owns it on the error paths, and
    // afterwards both would.
    fd.Release();
    return file;
}

std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 limit, QString* why) {
    const std::unique_ptr<QFile> file = OpenRegularFile(path, why);
    if (!file)
        return std::nullopt;
    // Room for the measured size and a little more, in case the file grows.
    QByteArray bytes;
    // A file of 10,000 bytes with a 4 MiB limit reserves 75,536 bytes. The spare part lets the
    // first read come up short and end the loop without a second one.
    bytes.reserve(qMin(limit, qMax<qint64>(file->size(), 0) + GrowthChunk));
    // With a limit of 0 nothing is read, and the result is an empty array, not nullopt.
    while (bytes.size() < limit) {
        const qsizetype at = bytes.size();
        bytes.resize(qMin(limit, qMax<qint64>(bytes.capacity(), at + GrowthChunk)));
        const qint64 wanted = bytes.size() - at;
        const qint64 n = file->read(bytes.data() + at, wanted);
        // Cuts off the part of the buffer the read did not fill; an error's -1 counts as 0.
        bytes.truncate(at + qMax<qint64>(n, 0));
        if (n < 0) {
            SetWhy(why, file->errorString());
            return std::nullopt;
        }
        if (n < wanted) // the end of a regular file
            break;
    }
    return bytes;
}

QByteArray ReadSettingsFile(const QString& path) {
    // A missing or unreadable file looks the same as an empty one to the caller.
    return ReadRegularFile(path, MaxSettingsFileBytes).value_or(QByteArray());
}

std::optional<qint64> ReadableFileSize(const QString& path) {
    const std::unique_ptr<QFile> file = OpenRegularFile(path);
    if (!file)
        return std::nullopt;
    return file->size();
}

QDateTime LastWriteTime(const QString& path) {
    const std::optional<struct stat> st = StatOf(path);
    if (!st)
        return {};
    // Whole milliseconds, the rest dropped: 5 s and 250,900,000 ns give 5250.
    const qint64 ms = qint64(st->st_mtim.tv_sec) * 1000 + st->st_mtim.tv_nsec / 1000000;
    return QDateTime::fromMSecsSinceEpoch(ms);
}

} // namespace quillet
