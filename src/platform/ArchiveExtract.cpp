#include "platform/ArchiveExtract.h"

#include "platform/ArchiveReader.h"
#include "platform/NativeNames.h"
#include "platform/UniqueFd.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace quillet {

ScopedUtf8Locale::ScopedUtf8Locale() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)) {
    if (utf8_)
        previous_ = uselocale(utf8_);
}

ScopedUtf8Locale::~ScopedUtf8Locale() {
    if (utf8_) {
        uselocale(previous_);
        freelocale(utf8_);
    }
}

namespace {

struct WriterFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

[[noreturn]] void Fail(const QString& reason) {
    throw std::runtime_error(reason.toStdString());
}

// The secure flags refuse absolute paths, so the writer works relative to the
// folder; the previous working folder comes back when this goes.
class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const QString& folder)
        : previous_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (!previous_.Valid() || chdir(ToNativeName(folder).constData()) != 0)
            Fail(QStringLiteral("展開先のフォルダーに入れません"));
    }
    ~ScopedWorkingFolder() { (void)fchdir(previous_.Get()); }
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

private:
    UniqueFd previous_;
};

// The entry as it is to be written: the checked path, readable permissions (the
// work folder must stay removable) and decoded link targets.
std::unique_ptr<archive_entry, EntryFree> Prepared(archive_entry* entry, const MemberTarget& t) {
    std::unique_ptr<archive_entry, EntryFree> e(archive_entry_clone(entry));
    archive_entry_copy_pathname(e.get(), ToNativeName(t.relativePath).constData());
    if (archive_entry_filetype(e.get()) == AE_IFDIR)
        archive_entry_set_perm(e.get(), archive_entry_perm(e.get()) | 0700);
    else
        archive_entry_set_perm(e.get(), archive_entry_perm(e.get()) | 0600);
    if (archive_entry_filetype(e.get()) == AE_IFLNK)
        archive_entry_copy_symlink(e.get(), ToNativeName(t.linkTarget).constData());
    if (!t.hardlinkPath.isEmpty())
        archive_entry_copy_hardlink(e.get(), ToNativeName(t.hardlinkPath).constData());
    return e;
}

// Copies the data block by block, measuring what it expands to against what it
// takes in the archive: a header may understate the size.
void CopyData(archive* in, archive* out, const MemberTarget& t, bool& dataStarted) {
    const la_int64_t start = archive_filter_bytes(in, -1);
    qint64 written = 0;
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        dataStarted = true;
        const int r = archive_read_data_block(in, &block, &size, &offset);
        if (r == ARCHIVE_EOF)
            return;
        if (r < ARCHIVE_WARN)
            Fail(ArchiveErrorText(in));
        written = qMax<qint64>(written, offset + qint64(size));
        const qint64 consumed = archive_filter_bytes(in, -1) - start;
        if (!FitsBudget(t.limits, written, consumed, t.freeBytes))
            Fail(QStringLiteral("展開すると大きすぎるため、展開を止めました"));
        if (archive_write_data_block(out, block, size, offset) < ARCHIVE_WARN)
            Fail(ArchiveErrorText(out));
    }
}

void Write(archive* in, archive* out, archive_entry* e, const MemberTarget& t, bool& created,
           bool& dataStarted) {
    if (archive_write_header(out, e) < ARCHIVE_WARN)
        Fail(ArchiveErrorText(out));
    created = archive_entry_filetype(e) == AE_IFREG;
    if (created && archive_entry_hardlink(e) == nullptr)
        CopyData(in, out, t, dataStarted);
    if (archive_write_finish_entry(out) < ARCHIVE_WARN)
        Fail(ArchiveErrorText(out));
    if (archive_write_close(out) < ARCHIVE_WARN)
        Fail(ArchiveErrorText(out));
}

} // namespace

void WriteMember(archive* a, archive_entry* entry, const MemberTarget& t, bool& dataStarted) {
    dataStarted = false;
    if (archive_entry_is_data_encrypted(entry))
        Fail(QStringLiteral("暗号化されているため展開できません"));
    const qint64 declared = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
    // The member takes at most the whole archive: a bound for the ratio.
    if (!FitsBudget(t.limits, declared, t.archiveSize, t.freeBytes))
        Fail(QStringLiteral(
            "展開するとディスクの空きが足りなくなるか、圧縮率が異常に高いため展開しません"));
    auto e = Prepared(entry, t);
    std::unique_ptr<archive, WriterFree> out(archive_write_disk_new());
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                  ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                  ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS);
    ScopedWorkingFolder inFolder(t.folder);
    bool created = false;
    try {
        Write(a, out.get(), e.get(), t, created, dataStarted);
    } catch (...) {
        out.reset(); // closes the file before it goes
        // Only a file this call made is removed: its folders were checked for
        // links when it was made.
        if (created)
            unlink(ToNativeName(t.relativePath).constData());
        throw;
    }
}

} // namespace quillet
