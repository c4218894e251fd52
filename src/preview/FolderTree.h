#pragma once
// A folder tree's entries, read by a few threads ahead of the one that visits
// them: reading folders is nearly all system time, and the kernel reads several
// folders at once, while the visitor keeps the tree's own depth-first order.

#include <QByteArray>
#include <QByteArrayView>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quillet {

enum class EntryKind { File, Folder, Skipped };

// An entry's name is at Names[At], Size bytes and a NUL.
struct FolderEntry {
    qsizetype at;
    qsizetype size;
    EntryKind kind;
};

// A folder's entries in enumeration order; their names share one buffer.
struct FolderEntries {
    QByteArray names;
    std::vector<FolderEntry> entries;
    const char* Name(const FolderEntry& e) const { return names.constData() + e.at; }
    QByteArrayView NameView(const FolderEntry& e) const { return {Name(e), e.size}; }
};

class FolderTree {
public:
    struct Folder;

    // Reads the folder at Root (a link there is followed) and starts reading its
    // sub-folders, down to MaxDepth levels (Root is level 1). Links to folders are
    // not entered. A folder that cannot be read has no entries.
    FolderTree(const QByteArray& root, size_t maxDepth);
    // Stops the readers; folders not visited yet are never read.
    ~FolderTree();
    FolderTree(const FolderTree&) = delete;
    FolderTree& operator=(const FolderTree&) = delete;

    Folder* Root() const;
    // Folder's entries, once it is read: read here when no reader has taken it.
    // Rethrows what reading it threw.
    const FolderEntries& EntriesOf(Folder* folder);
    // The folder of Folder's Index-th sub-folder entry, once Folder's entries
    // were given; null for a folder at MaxDepth, whose sub-folders are not read.
    Folder* SubFolder(const Folder* folder, size_t index) const;

private:
    void Read(Folder* folder);
    void Publish(Folder* folder, FolderEntries read, std::vector<std::unique_ptr<Folder>> subs,
                 std::exception_ptr error);
    void Work();
    void StartReaders();

    size_t maxDepth_;
    std::unique_ptr<Folder> root_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Folders to read, the next in depth-first order last; some may have been
    // taken by the visitor meanwhile.
    std::vector<Folder*> pending_;
    bool stopping_ = false;
    std::vector<std::thread> readers_;
};

} // namespace quillet
