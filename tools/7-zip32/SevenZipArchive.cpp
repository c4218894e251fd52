/*
 * Walks a 7z archive from front to back through libarchive, one member at a time. A successful
 * Next must come before Read or Describe, since both work on the entry it left current. A failed
 * opening is only remembered by the constructor and comes back as -1 from Next. Next and Read
 * share a running total of passed sizes, which limits how much an archive may make them decode; a
 * listing never reads data, so that limit does not stop it.
 */
#include "SevenZipArchive.h"

#include "Utf8Locale.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>

namespace quillet::archiver {

namespace {

MemberKind KindOf(archive_entry* entry) {
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
        return MemberKind::File;
    case AE_IFDIR:
        return MemberKind::Folder;
    default:
        return MemberKind::Other;
    }
}

std::string NameOf(archive_entry* entry) {
    const char* utf8 = archive_entry_pathname_utf8(entry);
    const char* native = archive_entry_pathname(entry);
    std::string name = utf8 ? utf8 : (native ? native : "");
    // "docs/" becomes "docs", while "/" alone becomes empty and is left out of the listing.
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    return name;
}

} // namespace

SevenZipArchive::SevenZipArchive(const std::string& path)
    : archive_(archive_read_new(), archive_read_free),
      allowance_(DecodingAllowance(FileBytes(path))) {
    archive_read_support_format_7zip(archive_.get());
    opened_ = archive_read_open_filename(archive_.get(), path.c_str(), 65536) == ARCHIVE_OK;
}

int SevenZipArchive::Next(MemberHeader& header) {
    if (!opened_)
        return -1;
    // Once a block is being decoded, passing a member decodes what it holds.
    if (current_) {
        // The larger figure counts, so a header that understates its size is charged for what was
        // really read. With an allowance of 100, passing 80 and then 30 makes 110 and ends the
        // walk once decoding has begun.
        passed_ += std::max<int64_t>(read_, archive_entry_size(current_));
        if (decoding_ && passed_ > allowance_)
            return -1;
    }
    read_ = 0;
    const int status = archive_read_next_header(archive_.get(), &current_);
    if (status == ARCHIVE_EOF)
        return 0;
    // After a warning the header is still usable, so the member is kept.
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
        return -1;
    header.name = NameOf(current_);
    header.kind = KindOf(current_);
    return 1;
}

ssize_t SevenZipArchive::Read(char* buffer, size_t size) {
    // The first data of a block decodes every member passed over before it.
    if (passed_ > allowance_)
        return -1;
    decoding_ = true;
    const la_ssize_t got = archive_read_data(archive_.get(), buffer, size);
    read_ += got > 0 ? got : 0;
    return got < 0 ? -1 : ssize_t(got);
}

StoredEntry SevenZipArchive::Describe(const std::string& name) const {
    StoredEntry entry;
    entry.name = name;
    entry.size = uint64_t(archive_entry_size(current_));
    entry.mtime = archive_entry_mtime(current_);
    entry.attribute = KindOf(current_) == MemberKind::Other ? "l---" : "-rw-";
    return entry;
}

std::optional<std::vector<StoredEntry>> ListSevenZip(const std::string& path) {
    const Utf8Locale locale;
    SevenZipArchive archive(path);
    std::vector<StoredEntry> entries;
    MemberHeader member;
    int step = 0;
    while ((step = archive.Next(member)) > 0)
        if (member.kind != MemberKind::Folder && !member.name.empty())
            entries.push_back(archive.Describe(member.name));
    // A failure midway discards the entries found so far, so a caller never takes a partial list
    // for a whole one.
    if (step < 0)
        return std::nullopt;
    return entries;
}

} // namespace quillet::archiver
