#include "platform/ArchivePack.h"

#include "platform/ArchiveExtract.h"
#include "platform/ArchiveReader.h"
#include "platform/NativeNames.h"

#include <QDir>
#include <QFileInfo>
#include <archive.h>
#include <archive_entry.h>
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

QString CannotOpen() {
    return QStringLiteral("書庫を開けません: ");
}
QString CannotExtract() {
    return QStringLiteral("ファイルを展開できません: ");
}

QString NameOf(archive_entry* e) {
    const char* raw = archive_entry_pathname(e);
    return DecodeStoredName(archive_entry_pathname_utf8(e), raw ? raw : "");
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

std::unique_ptr<ArchiveReader> TAbArchive::OpenReader() {
    ++readPasses_;
    return std::make_unique<ArchiveReader>(fileName_, Kind());
}

// Reads every header once; the data is skipped.
void TAbArchive::LoadItems() {
    items_.clear();
    auto reader = OpenReader();
    while (reader->Next()) {
        archive_entry* e = reader->Entry();
        TAbArchiveItem item;
        item.FileName = reader->IsRaw() ? RawMemberName(fileName_) : NameOf(e);
        item.UncompressedSize = archive_entry_size_is_set(e) ? archive_entry_size(e) : -1;
        item.IsDirectory = archive_entry_filetype(e) == AE_IFDIR;
        items_.push_back(std::move(item));
    }
}

void TAbArchive::SetFileName(const QString& path) {
    ScopedUtf8Locale utf8;
    reader_.reset();
    items_.clear();
    fileName_ = path;
    try {
        LoadItems();
    } catch (const std::exception& e) {
        items_.clear();
        Fail(CannotOpen(), QFileInfo(path).fileName(), QString::fromStdString(e.what()));
    }
}

// libarchive has no random access: a later item continues the running scan, an
// earlier one (or one whose data was read) starts a new one.
ArchiveReader& TAbArchive::ReaderAt(int index) {
    if (!reader_ || !reader_->CanReach(index))
        reader_ = OpenReader();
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
    try {
        ReaderAt(index);
        ExtractCurrent(Items(index));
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
