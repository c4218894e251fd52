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
    // PassAllowance bounds the bytes of members the scan may pass over where
    // passing one means decoding it (a compressed tar, a 7z or cabinet folder);
    // -1 for no bound.
    ArchiveReader(const QString& path, ArchiveKind kind, qint64 passAllowance = -1);

    // Reads the next header, skipping the data of the one before; false at the
    // end. Throws on a damaged header, on input of the wrong kind, and before
    // passing over more than the allowance.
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
    bool PassingDecodes() const;

    ArchivePtr a_;
    ArchiveKind kind_;
    qint64 passAllowance_ = -1;
    qint64 passed_ = 0;
    archive_entry* entry_ = nullptr;
    int index_ = -1;
    bool atEnd_ = false;
    bool dataRead_ = false;
};

// libarchive's reason for the last failure, or a generic one.
QString ArchiveErrorText(archive* a);

} // namespace quillet
