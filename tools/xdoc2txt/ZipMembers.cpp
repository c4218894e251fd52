/*
 * The constructor derives the cap for one member from the container's size and collects the entry
 * names. Each read then opens the archive again and walks forward to the wanted entry, handing its
 * data to the sink in blocks. The totals for bytes and visited entries run on across reads in
 * mutable counters, so even a const object changes with each read.
 */
#include "ZipMembers.h"

#include "ReadError.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <filesystem>
#include <memory>

namespace xdoc2txt {

namespace {

struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

ArchivePtr OpenZip(const std::string& path) {
    ArchivePtr a(archive_read_new());
    archive_read_support_format_zip(a.get());
    if (archive_read_open_filename(a.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK)
        throw ReadError("not a readable zip container: " +
                        std::string(archive_error_string(a.get()) ? archive_error_string(a.get())
                                                                  : "open failed"));
    return a;
}

// Both the name list and the search in read() use this, so a name taken from names() matches its
// entry again, even one that had to fall back to the raw path.
QString EntryName(archive_entry* e) {
    const char* utf8 = archive_entry_pathname_utf8(e);
    return QString::fromUtf8(utf8 ? utf8 : archive_entry_pathname(e));
}

constexpr const char* TooBig = "a part of the document expands past the size limit";

void ReadData(archive* a, archive_entry* e, std::int64_t cap, std::int64_t total,
              std::int64_t& expanded, const ChunkSink& sink) {
    if (archive_entry_is_encrypted(e))
        throw ReadError("the document is encrypted");
    if (archive_entry_size_is_set(e) && archive_entry_size(e) > cap)
        throw ReadError(TooBig);
    std::int64_t read = 0;
    char buffer[64 * 1024];
    for (;;) {
        const la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
        if (n < 0)
            throw ReadError("the document is corrupt: " +
                            std::string(archive_error_string(a) ? archive_error_string(a) : ""));
        if (n == 0)
            return;
        read += n;
        expanded += n;
        // The header may lie about the size: stop at the cap all the same.
        if (read > cap)
            throw ReadError(TooBig);
        if (expanded > total)
            throw ReadError("the document expands past the size limit");
        // The block that crosses a limit is not delivered, but earlier ones were, so a sink may
        // hold part of a member when the error comes.
        sink(buffer, static_cast<std::size_t>(n));
    }
}

} // namespace

std::int64_t MemberCap(std::int64_t containerSize, const ZipCaps& caps) {
    // With the default caps, 10,000 bytes give 10,000,000, raised to 16 MiB; 100,000 bytes give
    // 100,000,000, kept; 1,000,000 bytes give 1,000,000,000, cut to 256 MiB.
    const std::int64_t byRatio = containerSize * caps.factor;
    return std::min(caps.absolute, std::max(caps.ratio, byRatio));
}

ZipMembers::ZipMembers(std::string path, ZipCaps caps) : path_(std::move(path)), caps_(caps) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path_, ec);
    if (ec)
        throw ReadError("cannot read the file: " + ec.message());
    cap_ = MemberCap(static_cast<std::int64_t>(size), caps);
    ArchivePtr a = OpenZip(path_);
    archive_entry* e = nullptr;
    int rc = ARCHIVE_OK;
    while ((rc = archive_read_next_header(a.get(), &e)) == ARCHIVE_OK)
        names_.append(EntryName(e));
    if (rc != ARCHIVE_EOF)
        throw ReadError("not a readable zip container");
}

void ZipMembers::read(const QString& name, const ChunkSink& sink) const {
    // Opening reads the whole directory; the walk below goes as far as the name.
    visited_ += std::max<std::int64_t>(names_.size(), 1);
    // With the default caps and 100,000 entries, 167 reads add up to 16,700,000 and pass; the next
    // makes 16,800,000, over 16,777,216, and throws before the archive is opened.
    if (visited_ > caps_.visits)
        throw ReadError("the document has too many parts to read");
    ArchivePtr a = OpenZip(path_);
    archive_entry* e = nullptr;
    while (archive_read_next_header(a.get(), &e) == ARCHIVE_OK) {
        if (EntryName(e) == name) {
            ReadData(a.get(), e, cap_, caps_.total, expanded_, sink);
            return;
        }
    }
    throw ReadError("the document has no part " + name.toStdString());
}

QByteArray ZipMembers::readAll(const QString& name) const {
    QByteArray out;
    read(name, [&out](const char* d, std::size_t n) { out.append(d, static_cast<qsizetype>(n)); });
    return out;
}

} // namespace xdoc2txt
