/*
 * Walks an LZH archive member by member through liblhasa. Next moves to a member and restarts the
 * running CRC, Read decodes data and feeds that CRC, and Intact compares it with the stored value,
 * so they have to be called in that order. ListLha drives the same walk without reading any data.
 */
#include "LhaArchive.h"

#include "LhaNames.h"

#include <cstring>
#include <lhasa.h>

namespace quillet::archiver {

namespace {

// A link may carry the directory method too, so the target pointer tells them apart.
bool IsFolder(const LHAFileHeader* header) {
    return std::strcmp(header->compress_method, LHA_COMPRESS_TYPE_DIR) == 0 &&
           !header->symlink_target;
}

std::string NameOf(const LHAFileHeader* header) {
    std::string name = LhaStoredName(header->raw_data, header->raw_data_len, header->header_level,
                                     header->os_type);
    // A symbolic link is stored as "name|target".
    if (header->symlink_target)
        name = name.substr(0, name.find('|'));
    return name;
}

std::string AttributeOf(const LHAFileHeader* header) {
    if (header->symlink_target)
        return "l---";
    return IsFolder(header) ? "d---" : "-rw-";
}

} // namespace

// stream_ is declared before reader_, so it is built first and freed last, after the reader that
// uses it.
LhaArchive::LhaArchive(const std::string& path)
    : stream_(lha_input_stream_from(const_cast<char*>(path.c_str())), lha_input_stream_free),
      reader_(stream_ ? lha_reader_new(stream_.get()) : nullptr, lha_reader_free) {}

LHAFileHeader* LhaArchive::NextHeader() {
    LHAFileHeader* header = nullptr;
    // The reader can repeat a directory as a made-up entry; skipping those reports stored members
    // once.
    do
        header = lha_reader_next_file(reader_.get());
    while (header && lha_reader_current_is_fake(reader_.get()));
    return header;
}

int LhaArchive::Next(MemberHeader& header) {
    current_ = Opened() ? NextHeader() : nullptr;
    if (!current_)
        return 0;
    crc_ = 0;
    header.name = NameOf(current_);
    header.kind = current_->symlink_target ? MemberKind::Other
                  : IsFolder(current_)     ? MemberKind::Folder
                                           : MemberKind::File;
    return 1;
}

ssize_t LhaArchive::Read(char* buffer, size_t size) {
    // Zero bytes leave the CRC as it was and tell the caller that the member has ended.
    const size_t got = lha_reader_read(reader_.get(), buffer, size);
    crc_ = LhaCrc16(crc_, buffer, got);
    return ssize_t(got);
}

// Needs a current member, so call it after Next has returned 1.
StoredEntry LhaArchive::Describe(const std::string& name) const {
    StoredEntry entry;
    entry.name = name;
    entry.size = current_->length;
    entry.packedSize = current_->compressed_length;
    entry.crc = current_->crc;
    entry.mtime = current_->timestamp;
    entry.method = current_->compress_method;
    entry.attribute = AttributeOf(current_);
    return entry;
}

// The data decoded to its stored CRC; a short read is a damaged member.
bool LhaArchive::Intact() {
    return current_ && crc_ == current_->crc;
}

std::optional<std::vector<StoredEntry>> ListLha(const std::string& path) {
    LhaArchive archive(path);
    if (!archive.Opened())
        return std::nullopt;
    std::vector<StoredEntry> entries;
    MemberHeader member;
    while (archive.Next(member) > 0)
        if (member.kind != MemberKind::Folder && !member.name.empty())
            entries.push_back(archive.Describe(member.name));
    return entries;
}

} // namespace quillet::archiver
