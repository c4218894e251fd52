#include "platform/ArchiveReader.h"

#include "platform/NativeNames.h"

#include <archive.h>
#include <archive_entry.h>
#include <stdexcept>

namespace quillet {

void ArchiveFree::operator()(archive* a) const {
    archive_read_free(a);
}

QString ArchiveErrorText(archive* a) {
    const char* text = a ? archive_error_string(a) : nullptr;
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("原因の分からないエラーです");
}

namespace {

[[noreturn]] void Fail(archive* a) {
    throw std::runtime_error(ArchiveErrorText(a).toStdString());
}

void Check(archive* a, int result) {
    if (result < ARCHIVE_WARN)
        Fail(a);
}

void SupportFormats(archive* a, ArchiveKind kind) {
    switch (kind) {
    case ArchiveKind::Tar:
        Check(a, archive_read_support_format_tar(a));
        break;
    case ArchiveKind::Bzip2:
        Check(a, archive_read_support_format_raw(a));
        break;
    case ArchiveKind::Cabinet:
        Check(a, archive_read_support_format_cab(a));
        break;
    case ArchiveKind::ZipStream:
        Check(a, archive_read_support_format_zip_streamable(a));
        return; // only used on uncompressed input
    case ArchiveKind::Any:
        // An explicit list: with every format, some bzip2 text reads as mtree.
        Check(a, archive_read_support_format_zip(a));
        Check(a, archive_read_support_format_tar(a));
        Check(a, archive_read_support_format_7zip(a));
        Check(a, archive_read_support_format_cab(a));
        Check(a, archive_read_support_format_lha(a));
        Check(a, archive_read_support_format_raw(a));
        break;
    }
    if (kind != ArchiveKind::Cabinet)
        Check(a, archive_read_support_filter_all(a));
}

} // namespace

ArchiveReader::ArchiveReader(const QString& path, ArchiveKind kind, qint64 passAllowance)
    : a_(archive_read_new()), kind_(kind), passAllowance_(passAllowance) {
    if (!a_)
        throw std::runtime_error("out of memory");
    archive* a = a_.get();
    SupportFormats(a, kind);
    // CAB and LHA names without a UTF flag come from Japanese systems; libarchive
    // must decode them itself, as it splits their folders at backslashes.
    if (kind == ArchiveKind::Any || kind == ArchiveKind::Cabinet)
        Check(a, archive_read_set_format_option(a, "cab", "hdrcharset", "CP932"));
    if (kind == ArchiveKind::Any)
        Check(a, archive_read_set_format_option(a, "lha", "hdrcharset", "CP932"));
    // The file reader can seek: ZIP reads its central directory, 7z needs it.
    Check(a, archive_read_open_filename(a, ToNativeName(path).constData(), 64 * 1024));
}

bool ArchiveReader::IsRaw() const {
    return (archive_format(a_.get()) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_RAW;
}

// A compressed single file must be bzip2: raw input is otherwise any file at all.
void ArchiveReader::CheckKind() const {
    const bool bzip2 = IsRaw() && archive_filter_code(a_.get(), 0) == ARCHIVE_FILTER_BZIP2;
    if (kind_ == ArchiveKind::Bzip2 && !bzip2)
        throw std::runtime_error("bzip2 で圧縮されたファイルではありません");
    if (IsRaw() && !bzip2)
        throw std::runtime_error("書庫の形式が分かりません");
}

// A plain tar, a ZIP or LZH archive are passed over by their sizes; a tar under
// compression, a 7z or cabinet folder only by decoding what they hold.
bool ArchiveReader::PassingDecodes() const {
    const int format = archive_format(a_.get()) & ARCHIVE_FORMAT_BASE_MASK;
    return archive_filter_count(a_.get()) > 1 || format == ARCHIVE_FORMAT_7ZIP ||
           format == ARCHIVE_FORMAT_CAB;
}

bool ArchiveReader::Next() {
    if (atEnd_)
        return false;
    // A few kilobytes may hold gigabytes of zeros before the next header.
    if (entry_ && passAllowance_ >= 0 && PassingDecodes()) {
        passed_ +=
            archive_entry_size_is_set(entry_) ? qMax<qint64>(archive_entry_size(entry_), 0) : 0;
        if (passed_ > passAllowance_)
            throw std::runtime_error("書庫の中身が大きすぎるため、先を読めません");
    }
    const int r = archive_read_next_header(a_.get(), &entry_);
    if (r == ARCHIVE_EOF) {
        atEnd_ = true;
        entry_ = nullptr;
        return false;
    }
    Check(a_.get(), r);
    if (index_ < 0)
        CheckKind();
    ++index_;
    dataRead_ = false;
    return true;
}

bool ArchiveReader::CanReach(int index) const {
    return !atEnd_ && (index_ < index || (index_ == index && !dataRead_));
}

void ArchiveReader::SeekForward(int index) {
    while (index_ < index)
        if (!Next())
            throw std::runtime_error("書庫の項目が見つかりません");
}

} // namespace quillet
