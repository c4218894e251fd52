#include "preview/FolderList.h"

#include "platform/NativeNames.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

enum class EntryKind { File, Folder, Skipped };

// An entry's name is at Names[At], Size bytes and a NUL.
struct Entry {
    qsizetype at;
    qsizetype size;
    EntryKind kind;
};

// A folder's entries; their names share one buffer.
struct FolderEntries {
    QByteArray names;
    std::vector<Entry> entries;
    const char* Name(const Entry& e) const { return names.constData() + e.at; }
    QByteArrayView NameView(const Entry& e) const { return {Name(e), e.size}; }
};

// Sub-folders are opened through their parent's descriptor without following a
// link, so a folder swapped for a link while the walk runs is never entered and
// a path's length never stops the walk.
UniqueFd OpenFolderAt(int parentFd, const char* name, bool followLink) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    return UniqueFd(openat(parentFd, name, flags));
}

EntryKind KindOfLink(int folderFd, const char* name) {
    struct stat target {};
    if (fstatat(folderFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode))
        return EntryKind::Skipped;
    return EntryKind::File;
}

EntryKind KindOf(int folderFd, const dirent* entry) {
    switch (entry->d_type) {
    case DT_DIR:
        return EntryKind::Folder;
    case DT_LNK:
        return KindOfLink(folderFd, entry->d_name);
    case DT_UNKNOWN: {
        struct stat own {};
        if (fstatat(folderFd, entry->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0)
            return EntryKind::File;
        if (S_ISDIR(own.st_mode))
            return EntryKind::Folder;
        return S_ISLNK(own.st_mode) ? KindOfLink(folderFd, entry->d_name) : EntryKind::File;
    }
    default:
        return EntryKind::File;
    }
}

// The entries of the folder open at Fd in enumeration order; empty when it
// cannot be read. Fd stays open for the sub-folders.
FolderEntries ReadFolder(int fd) {
    FolderEntries read;
    UniqueFd copy(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!copy.Valid())
        return read;
    const DirHandle dir(fdopendir(copy.Get()));
    if (!dir)
        return read;
    copy.Release();
    while (const dirent* entry = readdir(dir.get())) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        const qsizetype size = qsizetype(strlen(name));
        read.entries.push_back({read.names.size(), size, KindOf(fd, entry)});
        read.names.append(name, size + 1);
    }
    return read;
}

// Prefix followed by Name's text, in one allocation (A + B allocates twice). Most names are ASCII,
// which needs no UTF-8 decoder; a multi-byte sequence never holds a "/", so a
// path reads as its parts do.
QString Joined(QStringView a, QStringView b) {
    QString out(a.size() + b.size(), Qt::Uninitialized);
    std::copy(b.begin(), b.end(), std::copy(a.begin(), a.end(), out.data()));
    return out;
}

QString PathText(QStringView prefix, QByteArrayView name) {
    if (!IsAsciiName(name))
        return Joined(prefix, FromNativeName(name));
    QString out(prefix.size() + name.size(), Qt::Uninitialized);
    QChar* p = std::copy(prefix.begin(), prefix.end(), out.data());
    for (const char c : name)
        *p++ = QLatin1Char(c);
    return out;
}

struct Frame {
    UniqueFd fd;
    QByteArray prefix;  // relative path of the folder with a trailing delimiter, "" at the top
    QString prefixText; // the same as text
    FolderEntries read;
    size_t next = 0;
};

Frame OpenFrame(UniqueFd fd, QByteArray prefix) {
    FolderEntries read = fd.Valid() ? ReadFolder(fd.Get()) : FolderEntries();
    QString prefixText = PathText({}, prefix);
    return {std::move(fd), std::move(prefix), std::move(prefixText), std::move(read)};
}

} // namespace

std::vector<FolderFile> CollectFolderFiles(const QString& folder, FolderWalkCut* cut) {
    FolderWalkCut found;
    std::vector<FolderFile> files;
    const QByteArray root = ToNativeName(folder) + '/';
    const QString rootText = folder + PathDelim;
    // Every open level holds one descriptor.
    std::vector<Frame> stack;
    stack.push_back(OpenFrame(OpenFolderAt(AT_FDCWD, root.constData(), true), QByteArray()));
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.read.entries.size()) {
            stack.pop_back();
            continue;
        }
        const Entry& entry = top.read.entries[top.next++];
        if (entry.kind == EntryKind::File) {
            // A path the system cannot open would be a line that previews nothing.
            if (root.size() + top.prefix.size() + entry.size >= PATH_MAX) {
                found.longPaths = true;
                continue;
            }
            QString text = PathText(top.prefixText, top.read.NameView(entry));
            QString path = Joined(rootText, text);
            files.push_back({std::move(path), std::move(text)});
        } else if (entry.kind == EntryKind::Folder) {
            if (stack.size() > MaxFolderDepth) {
                found.deepFolders = true;
                continue;
            }
            UniqueFd fd = OpenFolderAt(top.fd.Get(), top.read.Name(entry), false);
            QByteArray prefix = top.prefix;
            prefix.append(top.read.NameView(entry)).append('/');
            stack.push_back(OpenFrame(std::move(fd), std::move(prefix)));
        }
    }
    if (cut)
        *cut = found;
    return files;
}

QString FolderWalkNote(const FolderWalkCut& cut) {
    QStringList notes;
    if (cut.deepFolders)
        notes << QStringLiteral("%1 階層より深いフォルダーのファイルは一覧にありません。")
                     .arg(MaxFolderDepth);
    if (cut.longPaths)
        notes << QStringLiteral("パスが長すぎるファイルは一覧にありません。");
    return notes.join(QString());
}

namespace {

bool BreaksALine(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || u == 0x7f || u == 0x85 || u == 0x2028 || u == 0x2029;
}

} // namespace

bool HasExtension(QStringView path) {
    for (qsizetype i = path.size(); i-- > 0;) {
        if (path[i] == u'.')
            return true;
        if (path[i] == PathDelim)
            return false;
    }
    return false;
}

QStringList FolderListLines(const std::vector<FolderFile>& files, std::vector<QString>* paths) {
    QStringList lines;
    lines.reserve(qsizetype(files.size()));
    if (paths) {
        paths->clear();
        paths->reserve(files.size());
    }
    for (const FolderFile& file : files) {
        if (!HasExtension(file.relative))
            continue;
        lines.append(ListLine(lines.size(), file.relative));
        if (paths)
            paths->push_back(file.path);
    }
    return lines;
}

// Written into one allocation: a list holds a line for each of up to a hundred
// thousand names.
QString ListLine(qsizetype number, const QString& name) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    // Only a name with a character of the raw-byte range can read otherwise.
    const bool mayHaveRawBytes = std::any_of(name.begin(), name.end(), [](QChar c) {
        return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF;
    });
    const QString shown = mayHaveRawBytes ? DisplayName(name) : name;
    QString line((end - digits) + 1 + shown.size(), Qt::Uninitialized);
    QChar* p = line.data();
    for (const char* d = digits; d != end; ++d)
        *p++ = QLatin1Char(*d);
    *p++ = u'.';
    std::replace_copy_if(shown.begin(), shown.end(), p, BreaksALine,
                         QChar(QChar::ReplacementCharacter));
    return line;
}

QString NameOfListLine(const QString& line) {
    const qsizetype dot = line.indexOf(u'.');
    return dot < 0 ? QString() : line.mid(dot + 1);
}

} // namespace quillet
