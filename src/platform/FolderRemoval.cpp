#include "platform/FolderRemoval.h"

#include "platform/NativeNames.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quillet {

namespace {

// The entries of the folder open as Fd, read from its start, without "." and "..".
std::vector<std::string> EntriesOf(int fd) {
    std::vector<std::string> names;
    const int own = ::dup(fd);
    DIR* dir = own >= 0 ? ::fdopendir(own) : nullptr;
    if (!dir) {
        if (own >= 0)
            ::close(own);
        return names;
    }
    ::rewinddir(dir); // a duplicate shares the position of the reads before
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

bool IsFolderAt(int fd, const std::string& name) {
    struct stat st {};
    return ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Deletes what is not a folder in the folder open as Fd; its sub-folders.
std::vector<std::string> EmptyOfFiles(int fd) {
    std::vector<std::string> folders;
    for (std::string& name : EntriesOf(fd)) {
        if (IsFolderAt(fd, name))
            folders.push_back(std::move(name));
        else
            ::unlinkat(fd, name.c_str(), 0); // what cannot be deleted stays
    }
    return folders;
}

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity&) const = default;
};

std::optional<Identity> IdentityOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return Identity{st.st_dev, st.st_ino};
}

// A folder on the way down: its name in the folder above and that folder's
// identity, and its own sub-folders still to go.
struct Level {
    std::string name;
    Identity parent;
    std::vector<std::string> folders;
    size_t next = 0;
};

// Removes everything below the folder open as Top, depth first. One descriptor
// is held at a time and no path is ever formed, so a tree of any depth goes;
// each folder is read once, and the way back up is checked to be the way down.
void RemoveBelow(int top) {
    UniqueFd current(::dup(top));
    if (!current.Valid())
        return;
    std::vector<Level> levels;
    levels.push_back({{}, {}, EmptyOfFiles(current.Get())});
    for (;;) {
        Level& level = levels.back();
        if (level.next < level.folders.size()) {
            const std::string& sub = level.folders[level.next++];
            const std::optional<Identity> here = IdentityOf(current.Get());
            UniqueFd next(::openat(current.Get(), sub.c_str(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!here || !next.Valid())
                continue; // what cannot be entered stays
            current = std::move(next);
            levels.push_back({sub, *here, EmptyOfFiles(current.Get())});
            continue;
        }
        if (levels.size() == 1)
            return;
        UniqueFd parent(::openat(current.Get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!parent.Valid() || IdentityOf(parent.Get()) != level.parent)
            return; // the tree moved: nothing more is touched
        current = std::move(parent);
        ::unlinkat(current.Get(), level.name.c_str(), AT_REMOVEDIR); // or it stays
        levels.pop_back();
    }
}

} // namespace

// A folder that is a link is not followed: nothing is deleted through it.
void DeleteFilesDirectlyIn(const QString& folder) {
    const QByteArray root = ToNativeName(folder);
    const UniqueFd fd(::open(root.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid())
        return;
    for (const std::string& name : EntriesOf(fd.Get())) {
        if (IsFolderAt(fd.Get(), name))
            continue;
        if (::unlinkat(fd.Get(), name.c_str(), 0) != 0)
            throw std::runtime_error(
                QStringLiteral("ファイルを削除できません: %1\n%2")
                    .arg(DisplayName(FromNativeName(root + '/' + QByteArray::fromStdString(name))),
                         QString::fromLocal8Bit(std::strerror(errno)))
                    .toStdString());
    }
}

// A link, or anything else that is no folder, is removed itself.
void RemoveTreeQuietly(const QString& folder) {
    const QByteArray root = ToNativeName(folder);
    struct stat st {};
    if (::lstat(root.constData(), &st) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(root.constData());
        return;
    }
    {
        const UniqueFd fd(
            ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.Valid())
            return;
        RemoveBelow(fd.Get());
    }
    ::rmdir(root.constData());
}

} // namespace quillet
