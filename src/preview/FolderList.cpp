#include "preview/FolderList.h"

#include "platform/NativeNames.h"
#include "platform/Paths.h"

#include <algorithm>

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

// A sub-folder is opened without following a link, so a folder swapped for a
// link while the walk runs is not entered either.
DirHandle OpenFolder(const QByteArray& path, bool followLink) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    const int fd = open(path.constData(), flags);
    if (fd < 0)
        return nullptr;
    DIR* dir = fdopendir(fd);
    if (!dir)
        close(fd);
    return DirHandle(dir);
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

// The entries of one folder in enumeration order; empty when it cannot be read.
std::vector<Entry> ReadFolder(const QByteArray& path, bool followLink) {
    std::vector<Entry> entries;
    const DirHandle dir = OpenFolder(path, followLink);
    if (!dir)
        return entries;
    const int fd = dirfd(dir.get());
    while (const dirent* entry = readdir(dir.get())) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        entries.push_back({QByteArray(name), KindOf(fd, entry)});
    }
    return entries;
}

struct Frame {
    QByteArray prefix; // relative path of the folder with a trailing delimiter, "" at the top
    std::vector<Entry> entries;
    size_t next = 0;
};

} // namespace

std::vector<FolderFile> CollectFolderFiles(const QString& folder) {
    std::vector<FolderFile> files;
    const QByteArray root = ToNativeName(folder) + '/';
    const QString rootText = folder + PathDelim;
    std::vector<Frame> stack;
    stack.push_back({QByteArray(), ReadFolder(root, true)});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.entries.size()) {
            stack.pop_back();
            continue;
        }
        const Entry& entry = top.entries[top.next++];
        const QByteArray relative = top.prefix + entry.name;
        if (entry.kind == EntryKind::File) {
            const QString text = FromNativeName(relative);
            files.push_back({rootText + text, text});
        } else if (entry.kind == EntryKind::Folder) {
            std::vector<Entry> inner = ReadFolder(root + relative, false);
            stack.push_back({relative + '/', std::move(inner)});
        }
    }
    return files;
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
        const QString number = QString::number(lines.size());
        QString line;
        line.reserve(number.size() + 1 + file.relative.size());
        line += number;
        line += u'.';
        line += ListLineName(DisplayName(file.relative));
        lines.append(std::move(line));
    }
    return lines;
}

QString NameOfListLine(const QString& line) {
    const qsizetype dot = line.indexOf(u'.');
    return dot < 0 ? QString() : line.mid(dot + 1);
}

} // namespace quillet
