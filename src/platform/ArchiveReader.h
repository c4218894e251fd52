#pragma once
// One pass over an archive with libarchive: the open handle and the position of
// its running scan. libarchive reads forward only, so going back means a new
// reader.

#include <QString>
#include <memory>

struct archive;
struct archive_entry;

namespace quillet {

enum class ArchiveKind {
    Any,     // zip, tar, 7zip, cab, lha, or one compressed file
    Tar,     // tar only, under any compression
    Bzip2,   // one bzip2-compressed file
    Cabinet, // cab only
    // ZIP read from its local headers alone: reaching the first members does not
    // cost a read of the whole central directory.
    ZipStream,
};

struct ArchiveFree {
    void operator()(archive* a) const;
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

class ArchiveReader {
public:
    // Opens Path; throws std::runtime_error with libarchive's reason.
    ArchiveReader(const QString& path, ArchiveKind kind);

    // Reads the next header, skipping the data of the one before; false at the
    // end. Throws on a damaged header or on input of the wrong kind.
    bool Next();
    // True when the scan can still reach item Index with its data unread.
    bool CanReach(int index) const;
    // Moves to item Index; CanReach(index) must be true.
    void SeekForward(int index);

    archive* Handle() const { return a_.get(); }
    archive_entry* Entry() const { return entry_; }
    int Index() const { return index_; }
    bool IsRaw() const;
    bool IsZipStream() const { return kind_ == ArchiveKind::ZipStream; }
    void MarkDataRead() { dataRead_ = true; }

private:
    void CheckKind() const;

    ArchivePtr a_;
    ArchiveKind kind_;
    archive_entry* entry_ = nullptr;
    int index_ = -1;
    bool atEnd_ = false;
    bool dataRead_ = false;
};

// libarchive's reason for the last failure, or a generic one.
QString ArchiveErrorText(archive* a);

} // namespace quillet
