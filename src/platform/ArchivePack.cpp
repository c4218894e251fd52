#include "platform/ArchivePack.h"

#include "platform/ArchiveExtract.h"
#include "platform/ArchiveReader.h"
#include "platform/NativeNames.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <limits>
#include <stdexcept>
#include <sys/statvfs.h>

namespace quillet {

namespace {

qint64 FreeBytesOf(const QString& folder) {
    struct statvfs st {};
    if (statvfs(ToNativeName(folder).constData(), &st) != 0)
        return 0;
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

[[noreturn]] void Fail(const QString& what, const QString& name, const QString& reason) {
    throw std::runtime_error((what + name + u'\n' + reason).toStdString());
}

// What a scan of local headers may pass over and read to reach a member.
constexpr qint64 StreamedBytes = qint64(16) << 20;

QString CannotOpen() {
    return QStringLiteral("書庫を開けません: ");
}
QString CannotExtract() {
    return QStringLiteral("ファイルを展開できません: ");
}

QString NameOf(archive_entry* e) {
    const char* raw = archive_entry_pathname(e);
    const QByteArrayView bytes(raw ? raw : "");
    // Any UTF-8 form of an ASCII name is the name itself; asking libarchive for
    // it costs a conversion per member.
    if (IsAsciiName(bytes))
        return QString::fromLatin1(bytes);
    return DecodeStoredName(archive_entry_pathname_utf8(e), bytes);
}

QString LinkTargetOf(archive_entry* e) {
    const char* raw = archive_entry_symlink(e);
    return DecodeStoredName(archive_entry_symlink_utf8(e), raw ? raw : "");
}

QString HardlinkOf(archive_entry* e) {
    const char* raw = archive_entry_hardlink(e);
    return raw ? DecodeStoredName(archive_entry_hardlink_utf8(e), raw) : QString();
}

} // namespace

TAbArchive::TAbArchive(QObject* owner) : QObject(owner), FreeSpace(FreeBytesOf) {}

TAbArchive::~TAbArchive() = default;

ArchiveKind TAbArchive::Kind() const {
    if (IsCabinet())
        return ArchiveKind::Cabinet;
    if (ForceType && ArchiveType == atTar)
        return ArchiveKind::Tar;
    if (ForceType && ArchiveType == atBzip2)
        return ArchiveKind::Bzip2;
    return ArchiveKind::Any;
}

// Members passed over are bounded as a member is: 1000 times the archive past
// 100 MiB.
std::unique_ptr<ArchiveReader> TAbArchive::OpenReader(ArchiveKind kind) {
    ++readPasses_;
    const qint64 size = QFileInfo(fileName_).size();
    const qint64 allowance =
        size > std::numeric_limits<qint64>::max() / qMax<qint64>(Limits.maxRatio, 1)
            ? std::numeric_limits<qint64>::max()
            : qMax(Limits.ratioFrom, size * Limits.maxRatio);
    return std::make_unique<ArchiveReader>(fileName_, kind, allowance);
}

// Reads every header once; the data is skipped.
void TAbArchive::LoadItems() {
    items_.clear();
    dataOffsets_.clear();
    zipFile_ = false;
    auto reader = OpenReader(Kind());
    while (reader->Next()) {
        dataOffsets_.push_back(archive_filter_bytes(reader->Handle(), -1));
        archive_entry* e = reader->Entry();
        TAbArchiveItem item;
        item.FileName = reader->IsRaw() ? RawMemberName(fileName_) : NameOf(e);
        item.UncompressedSize = archive_entry_size_is_set(e) ? archive_entry_size(e) : -1;
        item.IsDirectory = archive_entry_filetype(e) == AE_IFDIR;
        item.Mode = archive_entry_mode(e);
        items_.push_back(std::move(item));
    }
    archive* a = reader->Handle();
    zipFile_ = Kind() == ArchiveKind::Any && !items_.empty() &&
               (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP &&
               archive_filter_count(a) == 1;
}

void TAbArchive::SetFileName(const QString& path) {
    ScopedUtf8Locale utf8;
    reader_.reset();
    items_.clear();
    dataOffsets_.clear();
    fileName_ = path;
    try {
        LoadItems();
    } catch (const std::exception& e) {
        items_.clear();
        Fail(CannotOpen(), QFileInfo(path).fileName(), QString::fromStdString(e.what()));
    }
}

// True when Reader stands on item Index. A scan of a ZIP's local headers is
// trusted only on a regular file that reads as the listing says, its data at
// the same place: the central directory alone knows links, and it may leave
// out stale local entries of the same name.
bool TAbArchive::Reached(ArchiveReader& reader, int index) const {
    if (!reader.IsZipStream()) {
        reader.SeekForward(index);
        return true;
    }
    // Without the central directory's sizes, the end of a member stored with
    // its sizes after the data is found by scanning it: only a short way is
    // taken so.
    qint64 passed = 0;
    for (int i = std::max(reader.Index(), 0); i <= index; ++i) {
        const qint64 size = Items(i).UncompressedSize;
        if (size < 0 || size > StreamedBytes - passed)
            return false;
        passed += size;
    }
    try {
        reader.SeekForward(index);
    } catch (const std::exception&) {
        return false;
    }
    archive_entry* e = reader.Entry();
    const TAbArchiveItem& item = Items(index);
    return (item.Mode & AE_IFMT) == AE_IFREG && archive_entry_filetype(e) == AE_IFREG &&
           archive_entry_size_is_set(e) && archive_entry_size(e) == item.UncompressedSize &&
           archive_filter_bytes(reader.Handle(), -1) == dataOffsets_[size_t(index)] &&
           NameOf(e) == item.FileName;
}

// libarchive has no random access: a later item continues the running scan, an
// earlier one (or one whose data was read) starts a new one. A ZIP's new scan
// first goes through the local headers, which reaches early members without
// reading the central directory again; the full reader takes over where that
// scan does not match the listing.
ArchiveReader& TAbArchive::ReaderAt(int index) {
    if (reader_ && reader_->CanReach(index) && Reached(*reader_, index))
        return *reader_;
    // A scan of local headers that went astray would go astray again.
    const bool strayed = reader_ && reader_->IsZipStream() && reader_->Index() == index;
    reader_.reset();
    if (zipFile_ && !strayed) {
        try {
            reader_ = OpenReader(ArchiveKind::ZipStream);
            if (Reached(*reader_, index))
                return *reader_;
        } catch (const std::exception&) {
            // the full reader below
        }
    }
    reader_ = OpenReader(Kind());
    reader_->SeekForward(index);
    return *reader_;
}

void TAbArchive::ExtractCurrent(const TAbArchiveItem& item) {
    archive_entry* e = reader_->Entry();
    const bool restorePath = (ExtractOptions & eoRestorePath) != 0;
    // A folder entry has nothing to write when folders are not restored.
    if (item.IsDirectory && !restorePath)
        return;
    MemberTarget target;
    target.folder = BaseDirectory;
    target.relativePath = RelativeTargetPath(item.FileName, restorePath);
    if (target.relativePath.isEmpty())
        throw std::runtime_error("展開先のフォルダーの中に置けない名前です");
    if (archive_entry_filetype(e) == AE_IFLNK) {
        target.linkTarget = LinkTargetOf(e);
        if (!LinkStaysInside(target.relativePath, target.linkTarget))
            throw std::runtime_error("展開先のフォルダーの外を指すリンクです");
    }
    if (const QString hard = HardlinkOf(e); !hard.isEmpty()) {
        target.hardlinkPath = RelativeTargetPath(hard, restorePath);
        if (target.hardlinkPath.isEmpty())
            throw std::runtime_error("展開先のフォルダーの外を指すリンクです");
    }
    // Local headers carry no permissions: they come from the listing.
    if (reader_->IsZipStream())
        archive_entry_set_mode(e, item.Mode);
    QDir().mkpath(BaseDirectory);
    target.archiveSize = QFileInfo(fileName_).size();
    target.freeBytes = FreeSpace(BaseDirectory);
    target.limits = Limits;
    bool dataStarted = false;
    try {
        WriteMember(reader_->Handle(), e, target, dataStarted);
        if (dataStarted)
            reader_->MarkDataRead();
    } catch (...) {
        if (dataStarted)
            reader_.reset();
        throw;
    }
}

void TAbArchive::ExtractAt(int index, const QString& newName) {
    if (index < 0 || index >= Count() || !newName.isEmpty())
        throw std::out_of_range("ExtractAt");
    ScopedUtf8Locale utf8;
    const QString name = Items(index).FileName;
    bool streamed = false;
    try {
        try {
            streamed = ReaderAt(index).IsZipStream();
            ExtractCurrent(Items(index));
        } catch (const std::exception&) {
            // The full reader decides what a member that failed through the
            // local headers alone gives.
            if (!streamed)
                throw;
            reader_ = OpenReader(Kind());
            reader_->SeekForward(index);
            ExtractCurrent(Items(index));
        }
    } catch (const std::exception& e) {
        if (!reader_ || reader_->Index() != index)
            reader_.reset();
        Fail(CannotExtract(), name, QString::fromStdString(e.what()));
    }
}

void TAbArchive::ExtractFiles(const QString& mask) {
    for (int i = 0; i < Count(); ++i)
        if (MatchesMask(Items(i).FileName, mask))
            ExtractAt(i, QString());
}

} // namespace quillet
