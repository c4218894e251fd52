#pragma once
// The "x" command both libraries share: the named members of an archive into a
// folder, keeping their stored folders.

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

// Extracts every member whose name is one of Names into Folder; Report tells
// what became of each. Returns a code of ArchiverCodes.h.
int ExtractNamed(MemberSource& source, const std::string& folder,
                 const std::vector<std::string>& names, std::string& report);

} // namespace quillet::archiver
