#pragma once
// The folder members are extracted into. Nothing is written outside it: member
// names are plain relative paths, no folder on the way is followed through a
// symbolic link, and a file appears under its name only once it is complete.

#include "platform/UniqueFd.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace quillet::archiver {

using quillet::UniqueFd;

// The components of a stored name ("/" between folders; a trailing "/" is
// allowed); none when the name is absolute, empty, holds a NUL byte, or holds
// "." or "..".
std::optional<std::vector<std::string>> MemberComponents(std::string_view name);

// Fills Buffer with the next bytes of a member: their count, 0 at the end, -1
// when the data cannot be read.
using MemberRead = std::function<ssize_t(char* buffer, size_t size)>;

class Destination {
public:
    explicit Destination(const std::string& folder);
    bool Valid() const { return folder_.Valid(); }

    // Creates the folders of Components below the destination.
    bool MakeFolders(const std::vector<std::string>& components, std::string& why);
    // Writes a file from Read; Verify, run once all is read, may still reject it.
    bool WriteFile(const std::vector<std::string>& components, const MemberRead& read,
                   const std::function<bool()>& verify, std::string& why);

private:
    UniqueFd OpenFolders(const std::vector<std::string>& components, size_t count,
                         std::string& why);
    UniqueFd folder_;
};

} // namespace quillet::archiver
