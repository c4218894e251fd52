#include "preview/FolderList.h"

#include "platform/NativeNames.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <climits>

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

struct Entry {
    QByteArray name;
    EntryKind kind;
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
std::vector<Entry> ReadFolder(int fd) {
    std::vector<Entry> entries;
    UniqueFd copy(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!copy.Valid())
        return entries;
    const DirHandle dir(fdopendir(copy.Get()));
    if (!dir)
        return entries;
    copy.Release();
    while (const dirent* entry = readdir(dir.get())) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        entries.push_back({QByteArray(name), KindOf(fd, entry)});
    }
    return entries;
}

struct Frame {
    UniqueFd fd;
    QByteArray prefix; // relative path of the folder with a trailing delimiter, "" at the top
    std::vector<Entry> entries;
    size_t next = 0;
};

Frame OpenFrame(UniqueFd fd, QByteArray prefix) {
    std::vector<Entry> entries = fd.Valid() ? ReadFolder(fd.Get()) : std::vector<Entry>();
    return {std::move(fd), std::move(prefix), std::move(entries)};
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
        if (top.next == top.entries.size()) {
            stack.pop_back();
            continue;
        }
        const Entry& entry = top.entries[top.next++];
        QByteArray relative = top.prefix + entry.name;
        if (entry.kind == EntryKind::File) {
            // A path the system cannot open would be a line that previews nothing.
            if (root.size() + relative.size() >= PATH_MAX) {
                found.longPaths = true;
                continue;
            }
            const QString text = FromNativeName(relative);
            files.push_back({rootText + text, text});
        } else if (entry.kind == EntryKind::Folder) {
            if (stack.size() > MaxFolderDepth) {
                found.deepFolders = true;
                continue;
            }
            UniqueFd fd = OpenFolderAt(top.fd.Get(), entry.name.constData(), false);
            relative += '/';
            stack.push_back(OpenFrame(std::move(fd), std::move(relative)));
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

bool HasExtension(const QString& relative) {
    const qsizetype dot = relative.lastIndexOf(u'.');
    return dot >= 0 && dot > relative.lastIndexOf(PathDelim);
}

QString ListLineName(const QString& relative) {
    if (std::none_of(relative.begin(), relative.end(), BreaksALine))
        return relative;
    QString shown = relative;
    std::replace_if(shown.begin(), shown.end(), BreaksALine, QChar(QChar::ReplacementCharacter));
    return shown;
}

} // namespace

std::vector<FolderFile> ListedFiles(const std::vector<FolderFile>& files) {
    std::vector<FolderFile> listed;
    listed.reserve(files.size());
    std::copy_if(files.begin(), files.end(), std::back_inserter(listed),
                 [](const FolderFile& file) { return HasExtension(file.relative); });
    return listed;
}

QStringList FolderListLines(const std::vector<FolderFile>& files) {
    QStringList lines;
    lines.reserve(qsizetype(files.size()));
    for (const FolderFile& file : files) {
        if (!HasExtension(file.relative))
            continue;
        lines.append(ListLine(lines.size(), file.relative));
    }
    return lines;
}

QString ListLine(qsizetype number, const QString& name) {
    const QString digits = QString::number(number);
    QString line;
    line.reserve(digits.size() + 1 + name.size());
    line += digits;
    line += u'.';
    line += ListLineName(DisplayName(name));
    return line;
}

QString NameOfListLine(const QString& line) {
    const qsizetype dot = line.indexOf(u'.');
    return dot < 0 ? QString() : line.mid(dot + 1);
}

} // namespace quillet
