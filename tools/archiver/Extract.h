#pragma once
// The "x" command both libraries share: the named members of an archive into a
// folder, keeping their stored folders.

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quillet::archiver {

enum class MemberKind { File, Folder, Other };

struct MemberHeader {
    std::string name; // UTF-8, "/" between folders
    MemberKind kind = MemberKind::File;
};

// An archive read once from start to end.
class MemberSource {
public:
    virtual ~MemberSource() = default;
    // 1: Header is the next member; 0: no more; -1: the archive cannot be read on.
    virtual int Next(MemberHeader& header) = 0;
    // The current member's data: the bytes' count, 0 at its end, -1 on an error.
    virtual ssize_t Read(char* buffer, size_t size) = 0;
    // After all data is read: whether it is what was stored.
    virtual bool Intact() { return true; }
};

// How many bytes one member may write: 1 GiB must stay free on the disk, and
// past 100 MiB a member may not hold more than 1000 times the archive's size
// (what no honest archive packs, what a bomb does).
int64_t ExtractionAllowance(int64_t freeBytes, int64_t archiveBytes);

// How many bytes an archive of ArchiveBytes may decode in all, members passed
// over included: 100 MiB, or 1000 times its size when that is more.
int64_t DecodingAllowance(int64_t archiveBytes);

// The size of the file at Path; 0 when it cannot be read.
int64_t FileBytes(const std::string& path);

// Extracts every member whose name is one of Names into Folder, none of them
// past the allowance for an archive of ArchiveBytes; Report tells what became
// of each. The archive is read no further than the last member named: when a
// name is stored twice, the first is extracted. Returns a code of
// ArchiverCodes.h.
int ExtractNamed(MemberSource& source, const std::string& folder,
                 const std::vector<std::string>& names, int64_t archiveBytes, std::string& report);

} // namespace quillet::archiver
