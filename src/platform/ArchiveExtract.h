#pragma once
// Writes the member a reader stands on into a folder, safely: libarchive's
// secure extraction, a budget for the disk, and no file left behind when the
// data cannot be read.

#include "platform/ArchiveRules.h"

#include <QString>
#include <locale.h>

struct archive;
struct archive_entry;

namespace quillet {

struct MemberTarget {
    QString folder;       // existing extraction folder
    QString relativePath; // where the member goes, from RelativeTargetPath
    QString linkTarget;   // a symbolic link's target, decoded
    QString hardlinkPath; // a hard link's target, from RelativeTargetPath
    qint64 archiveSize = -1;
    qint64 freeBytes = 0;
    ExtractionLimits limits;
};

// Writes the current entry of A. Throws std::runtime_error with the reason; a
// file it created is removed again. DataStarted tells whether the failure came
// after the member's data began to be read (the scan is then spoilt).
void WriteMember(archive* a, archive_entry* entry, const MemberTarget& target, bool& dataStarted);

// Name conversions inside libarchive follow the thread's locale; names are read
// the same way whatever locale the process runs in.
class ScopedUtf8Locale {
public:
    ScopedUtf8Locale();
    ~ScopedUtf8Locale();
    ScopedUtf8Locale(const ScopedUtf8Locale&) = delete;
    ScopedUtf8Locale& operator=(const ScopedUtf8Locale&) = delete;

private:
    locale_t utf8_;
    locale_t previous_ = nullptr;
};

} // namespace quillet
