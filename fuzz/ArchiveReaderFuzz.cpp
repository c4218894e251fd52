// The preview's own archive reading (ZIP, TAR, BZ2, CAB and the rest through
// libarchive) on arbitrary bytes: every header, the names as they are decoded,
// the path each would be written to, which must never lead outside the
// extraction folder, and the data of the first members.

#include "FuzzSupport.h"
#include "platform/ArchiveReader.h"
#include "platform/ArchiveRules.h"

#include <QRegularExpression>
#include <archive.h>
#include <archive_entry.h>
#include <stdexcept>

using namespace quillet;

namespace {

constexpr ArchiveKind Kinds[] = {ArchiveKind::Any, ArchiveKind::Tar, ArchiveKind::Bzip2,
                                 ArchiveKind::Cabinet, ArchiveKind::ZipStream};
constexpr int MaxMembers = 10000;
constexpr int MembersRead = 4;

// A target path a member could be written to leaves the folder.
bool LeadsOutside(const QString& relative) {
    if (relative.startsWith(u'/') || relative.startsWith(u'\\'))
        return true;
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    return relative.split(separators).contains(QStringLiteral(".."));
}

void CheckNames(archive_entry* entry) {
    const char* raw = archive_entry_pathname(entry);
    const QString name = DecodeStoredName(archive_entry_pathname_utf8(entry),
                                          raw ? QByteArrayView(raw) : QByteArrayView());
    for (const bool restore : {true, false}) {
        if (LeadsOutside(RelativeTargetPath(name, restore)))
            __builtin_trap();
    }
    if (const char* link = archive_entry_symlink(entry))
        LinkStaysInside(name, QString::fromUtf8(link));
}

void ReadData(archive* a) {
    char buffer[65536];
    for (qint64 total = 0; total < (qint64(16) << 20);) {
        const la_ssize_t got = archive_read_data(a, buffer, sizeof buffer);
        if (got <= 0)
            return;
        total += got;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The last byte picks the kind of archive the reader is asked for, so a
    // seed's header stays whole.
    const ArchiveKind kind = Kinds[data[size - 1] % std::size(Kinds)];
    const QString path = QString::fromStdString(fuzz::WriteScratch(
        QStringLiteral("archive"),
        QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size - 1))));
    try {
        ArchiveReader reader(path, kind);
        for (int i = 0; i < MaxMembers && reader.Next(); ++i) {
            CheckNames(reader.Entry());
            if (i < MembersRead) {
                ReadData(reader.Handle());
                reader.MarkDataRead();
            }
        }
    } catch (const std::runtime_error&) {
        // a damaged archive: the preview says why
    }
    return 0;
}
