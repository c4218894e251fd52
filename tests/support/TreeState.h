#pragma once
// The whole of a folder tree as the file system holds it, to prove that a piece
// of work changed nothing but the folders it may change: every entry by the
// bytes of its path, with its type, permission bits, size, link count, link
// target, modification time and a hash of its content. Links are never
// followed and names that are no UTF-8 are kept as bytes.

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quillet::test {

struct EntryState {
    char type = '?'; // f file, d folder, l link, p pipe, s socket, c/b device
    unsigned mode = 0;
    qint64 size = 0;
    quint64 links = 0;
    qint64 mtimeNs = 0; // files and links only: a folder's time follows its entries
    QByteArray target;  // a link's target
    QByteArray hash;    // a file's content, SHA-256
    bool operator==(const EntryState&) const = default;
};

// Relative path (bytes, "/" between components) to state; the root itself is "".
using TreeState = std::map<QByteArray, EntryState>;

namespace detail {

inline char TypeOf(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFREG:
        return 'f';
    case S_IFDIR:
        return 'd';
    case S_IFLNK:
        return 'l';
    case S_IFIFO:
        return 'p';
    case S_IFSOCK:
        return 's';
    case S_IFCHR:
        return 'c';
    case S_IFBLK:
        return 'b';
    default:
        return '?';
    }
}

inline QByteArray HashAt(int folder, const char* name) {
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return "<unreadable>";
    QCryptographicHash hash(QCryptographicHash::Sha256);
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        hash.addData(QByteArrayView(buffer, n));
    }
    ::close(fd);
    return hash.result().toHex();
}

inline void Walk(int folder, const QByteArray& prefix, const std::vector<QByteArray>& skipped,
                 TreeState& tree) {
    const int own = ::dup(folder);
    DIR* dir = own >= 0 ? ::fdopendir(own) : nullptr;
    if (!dir) {
        if (own >= 0)
            ::close(own);
        return;
    }
    std::vector<QByteArray> names;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    for (const QByteArray& name : names) {
        const QByteArray path = prefix.isEmpty() ? name : prefix + '/' + name;
        bool skip = false;
        for (const QByteArray& s : skipped)
            skip = skip || path == s;
        if (skip)
            continue;
        struct stat st {};
        if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            tree[path].type = '!';
            continue;
        }
        EntryState& entry = tree[path];
        entry.type = TypeOf(st.st_mode);
        entry.mode = unsigned(st.st_mode & 07777);
        if (entry.type != 'd') {
            entry.size = st.st_size;
            entry.links = st.st_nlink;
            entry.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        }
        if (entry.type == 'l') {
            char target[4096];
            const ssize_t n = ::readlinkat(folder, name.constData(), target, sizeof target);
            entry.target = QByteArray(target, n > 0 ? n : 0);
        } else if (entry.type == 'f') {
            entry.hash = HashAt(folder, name.constData());
        } else if (entry.type == 'd') {
            const int sub =
                ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                Walk(sub, path, skipped, tree);
                ::close(sub);
            }
        }
    }
}

} // namespace detail

// The tree below Root; Skipped are relative paths (bytes) left out with
// everything below them: the folders the work may change.
inline TreeState CaptureTree(const QString& root, const std::vector<QByteArray>& skipped = {}) {
    TreeState tree;
    const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return tree;
    struct stat st {};
    ::fstat(fd, &st);
    EntryState& top = tree[""];
    top.type = 'd';
    top.mode = unsigned(st.st_mode & 07777);
    detail::Walk(fd, QByteArray(), skipped, tree);
    ::close(fd);
    return tree;
}

inline std::string Describe(const EntryState& e) {
    std::ostringstream out;
    out << e.type << " mode " << std::oct << e.mode << std::dec << " size " << e.size << " links "
        << e.links;
    if (!e.target.isEmpty())
        out << " -> " << e.target.toStdString();
    if (!e.hash.isEmpty())
        out << " sha " << e.hash.left(12).toStdString();
    return out.str();
}

// What differs between two captures, one line per path; "" when nothing does.
inline std::string TreeDiff(const TreeState& before, const TreeState& after) {
    std::ostringstream out;
    for (const auto& [path, state] : before) {
        const auto found = after.find(path);
        if (found == after.end())
            out << "removed: " << path.toStdString() << " (" << Describe(state) << ")\n";
        else if (!(found->second == state))
            out << "changed: " << path.toStdString() << " (" << Describe(state) << " => "
                << Describe(found->second) << ")\n";
    }
    for (const auto& [path, state] : after)
        if (!before.count(path))
            out << "added: " << path.toStdString() << " (" << Describe(state) << ")\n";
    return out.str();
}

// Paths of the entries of Tree that are links whose target is absolute or
// climbs above Tree's root, with the target; "" when there is none.
inline std::string LinksLeavingTree(const TreeState& tree) {
    std::ostringstream out;
    for (const auto& [path, state] : tree) {
        if (state.type != 'l')
            continue;
        int depth = int(path.count('/'));
        bool leaves = state.target.startsWith('/');
        for (const QByteArray& part : state.target.split('/')) {
            if (part == "..")
                leaves = leaves || --depth < 0;
            else if (!part.isEmpty() && part != ".")
                ++depth;
        }
        if (leaves)
            out << path.toStdString() << " -> " << state.target.toStdString() << "\n";
    }
    return out.str();
}

} // namespace quillet::test
