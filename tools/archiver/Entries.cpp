/*
 * Keeps opened archive listings behind handles and walks them with a wildcard. OpenEntries moves a
 * listing into an EntryCursor owned by a process-wide registry; the find functions look the handle
 * up and let the cursor fill a record, until CloseEntries destroys it. FindFirst sets the wildcard
 * that later FindNext calls go on using.
 */
#include "Entries.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fnmatch.h>
#include <map>
#include <mutex>

namespace quillet::archiver {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<ArchiverHandle, std::unique_ptr<EntryCursor>> cursors;
};

Registry& Cursors() {
    static Registry registry;
    return registry;
}

template <size_t N> void CopyText(char (&field)[N], const std::string& text) {
    // One byte is kept for the terminator; the cut counts bytes, so it may fall inside a UTF-8
    // character.
    const size_t length = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

uint32_t Cut32(uint64_t value) {
    return value > UINT32_MAX ? UINT32_MAX : uint32_t(value);
}

} // namespace

bool MatchesWildcard(const std::string& name, const std::string& wildcard) {
    if (wildcard.empty() || wildcard == "*" || wildcard == "*.*")
        return true;
    return ::fnmatch(wildcard.c_str(), name.c_str(), 0) == 0;
}

void FillRecord(const StoredEntry& entry, TINDIVIDUALINFO& record) {
    record = TINDIVIDUALINFO{};
    record.dwOriginalSize = Cut32(entry.size);
    record.dwCompressedSize = Cut32(entry.packedSize);
    record.dwCRC = entry.crc;
    // The ratio is in thousandths: 250 bytes packed from 1000 give 250. An empty entry keeps 0,
    // which avoids a division by zero.
    if (entry.size > 0)
        record.wRatio = uint16_t(std::min<uint64_t>(1000, entry.packedSize * 1000 / entry.size));
    const time_t stamp = time_t(entry.mtime);
    struct tm local {};
    // The packed date counts years from 1980 and seconds in steps of two, so earlier times stay
    // zero. 15 March 2024 becomes 44, 3 and 15 in the year, month and day bits.
    if (entry.mtime > 0 && ::localtime_r(&stamp, &local) && local.tm_year >= 80) {
        record.wDate =
            uint16_t(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
        record.wTime = uint16_t((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    }
    CopyText(record.szFileName, entry.name);
    CopyText(record.szAttribute, entry.attribute);
    CopyText(record.szMode, entry.method);
}

int EntryCursor::FindFirst(const char* wildcard, TINDIVIDUALINFO* record) {
    wildcard_ = wildcard ? wildcard : "";
    return FindFrom(0, record);
}

int EntryCursor::FindNext(TINDIVIDUALINFO* record) {
    return FindFrom(next_, record);
}

int EntryCursor::FindFrom(size_t start, TINDIVIDUALINFO* record) {
    for (size_t i = start; i < entries_.size(); ++i) {
        if (!MatchesWildcard(entries_[i].name, wildcard_))
            continue;
        next_ = i + 1;
        if (record)
            FillRecord(entries_[i], *record);
        return 0;
    }
    // Further FindNext calls keep failing until FindFirst starts over.
    next_ = entries_.size();
    return -1;
}

ArchiverHandle OpenEntries(std::optional<std::vector<StoredEntry>> entries) {
    if (!entries)
        return 0;
    auto cursor = std::make_unique<EntryCursor>(std::move(*entries));
    const auto handle = ArchiverHandle(cursor.get());
    std::lock_guard lock(Cursors().mutex);
    Cursors().cursors.emplace(handle, std::move(cursor));
    return handle;
}

// The cursor stays registered while it is used: the caller owns the handle.
int FindFirstEntry(ArchiverHandle handle, const char* wildcard, TINDIVIDUALINFO* record) {
    std::lock_guard lock(Cursors().mutex);
    const auto found = Cursors().cursors.find(handle);
    return found == Cursors().cursors.end() ? -1 : found->second->FindFirst(wildcard, record);
}

int FindNextEntry(ArchiverHandle handle, TINDIVIDUALINFO* record) {
    // The lock is held through the search, so a CloseEntries on another thread cannot destroy the
    // cursor meanwhile.
    std::lock_guard lock(Cursors().mutex);
    const auto found = Cursors().cursors.find(handle);
    return found == Cursors().cursors.end() ? -1 : found->second->FindNext(record);
}

int CloseEntries(ArchiverHandle handle) {
    std::lock_guard lock(Cursors().mutex);
    return Cursors().cursors.erase(handle) == 1 ? 0 : -1;
}

} // namespace quillet::archiver
