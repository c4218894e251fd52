#include "preview/FolderTree.h"

#include "platform/UniqueFd.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quillet {

struct FolderTree::Folder {
    enum class State { Pending, Taken, Read };

    Folder(QByteArray name, std::shared_ptr<UniqueFd> parent, size_t depth)
        : name(std::move(name)), parent(std::move(parent)), depth(depth) {}

    QByteArray name;                  // the root's path; a sub-folder's name in its parent
    std::shared_ptr<UniqueFd> parent; // the parent's descriptor, until this one is opened
    size_t depth;
    State state = State::Pending;
    FolderEntries read;
    std::vector<std::unique_ptr<Folder>> subs; // one for each sub-folder entry, in order
    std::exception_ptr error;
};

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// At most this many threads read beside the visitor: more only queue up on
// the file system's locks.
constexpr unsigned MaxReaders = 3;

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

} // namespace

FolderTree::FolderTree(const QByteArray& root, size_t maxDepth)
    : maxDepth_(maxDepth), root_(std::make_unique<Folder>(root, nullptr, 1)) {
    root_->state = Folder::State::Taken;
    Read(root_.get());
    // A folder without sub-folders needs no threads.
    if (!pending_.empty())
        StartReaders();
}

FolderTree::~FolderTree() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& reader : readers_)
        reader.join();
}

FolderTree::Folder* FolderTree::Root() const {
    return root_.get();
}

FolderTree::Folder* FolderTree::SubFolder(const Folder* folder, size_t index) const {
    return folder->depth > maxDepth_ ? nullptr : folder->subs.at(index).get();
}

const FolderEntries& FolderTree::EntriesOf(Folder* folder) {
    std::unique_lock lock(mutex_);
    if (folder->state == Folder::State::Pending) {
        folder->state = Folder::State::Taken;
        lock.unlock();
        Read(folder);
        lock.lock();
    }
    changed_.wait(lock, [folder] { return folder->state == Folder::State::Read; });
    if (folder->error)
        std::rethrow_exception(folder->error);
    return folder->read;
}

// Runs on whichever thread took Folder, outside the lock.
void FolderTree::Read(Folder* folder) {
    FolderEntries read;
    std::vector<std::unique_ptr<Folder>> subs;
    std::exception_ptr error;
    try {
        const std::shared_ptr<UniqueFd> parent = std::move(folder->parent);
        UniqueFd fd = parent ? OpenFolderAt(parent->Get(), folder->name.constData(), false)
                             : OpenFolderAt(AT_FDCWD, folder->name.constData(), true);
        if (fd.Valid())
            read = ReadFolder(fd.Get());
        if (folder->depth <= maxDepth_) {
            // Open while a sub-folder still has to be opened through it.
            const auto shared = std::make_shared<UniqueFd>(std::move(fd));
            for (const FolderEntry& e : read.entries) {
                if (e.kind == EntryKind::Folder)
                    subs.push_back(std::make_unique<Folder>(QByteArray(read.Name(e), e.size),
                                                            shared, folder->depth + 1));
            }
        }
    } catch (...) {
        error = std::current_exception();
        subs.clear();
    }
    Publish(folder, std::move(read), std::move(subs), error);
}

void FolderTree::Publish(Folder* folder, FolderEntries read,
                         std::vector<std::unique_ptr<Folder>> subs, std::exception_ptr error) {
    {
        const std::lock_guard lock(mutex_);
        folder->read = std::move(read);
        folder->subs = std::move(subs);
        folder->error = error;
        folder->state = Folder::State::Read;
        // The first sub-folder last: readers take folders in the visitor's order.
        for (auto sub = folder->subs.rbegin(); sub != folder->subs.rend(); ++sub)
            pending_.push_back(sub->get());
    }
    changed_.notify_all();
}

void FolderTree::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (stopping_)
            return;
        Folder* folder = pending_.back();
        pending_.pop_back();
        if (folder->state != Folder::State::Pending)
            continue; // the visitor read it meanwhile
        folder->state = Folder::State::Taken;
        lock.unlock();
        Read(folder);
        lock.lock();
    }
}

void FolderTree::StartReaders() {
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned count = std::min(MaxReaders, cores > 1 ? cores - 1 : 1);
    for (unsigned i = 0; i < count; ++i) {
        try {
            readers_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            break; // the visitor reads what no thread does
        }
    }
}

} // namespace quillet
