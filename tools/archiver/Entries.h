#pragma once
// The entries of an opened archive and the find-first / find-next walk over
// them that fills the callers' records.

#include "archive/IndividualInfo.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillet::archiver {

struct StoredEntry {
    std::string name; // UTF-8, "/" between folders
    uint64_t size = 0;
    uint64_t packedSize = 0;
    uint32_t crc = 0;
    int64_t mtime = 0; // seconds since 1970
    std::string method;
    std::string attribute; // as a listing shows it, e.g. "-rw-"
};

class EntryCursor {
public:
    explicit EntryCursor(std::vector<StoredEntry> entries) : entries_(std::move(entries)) {}
    // 0 when an entry matching Wildcard fills Record; -1 at the end.
    int FindFirst(const char* wildcard, TINDIVIDUALINFO* record);
    int FindNext(TINDIVIDUALINFO* record);

private:
    int FindFrom(size_t start, TINDIVIDUALINFO* record);
    std::vector<StoredEntry> entries_;
    std::string wildcard_;
    size_t next_ = 0;
};

// The record of Entry: sizes cut to 32 bits, the name to 511 bytes.
void FillRecord(const StoredEntry& entry, TINDIVIDUALINFO& record);

// True when Name matches Wildcard; "*" and "*.*" match every name.
bool MatchesWildcard(const std::string& name, const std::string& wildcard);

// The libraries' open / find-first / find-next / close entry points over the
// listed entries. OpenEntries gives 0 for an archive that could not be listed; a
// handle that was never given out (or is closed) finds nothing.
ArchiverHandle OpenEntries(std::optional<std::vector<StoredEntry>> entries);
int FindFirstEntry(ArchiverHandle handle, const char* wildcard, TINDIVIDUALINFO* record);
int FindNextEntry(ArchiverHandle handle, TINDIVIDUALINFO* record);
int CloseEntries(ArchiverHandle handle);

} // namespace quillet::archiver
