#pragma once
// A path from the command line made absolute against the caller's working folder,
// on the file system's bytes. Plain C++: the launcher hands the result over.

#include <string>
#include <string_view>

namespace quillet {

// Argument as an absolute path against Folder (the caller's working folder, an
// absolute path): "." and empty components go, and so does a trailing delimiter;
// a leading ".." climbs out of Folder, whose components are real folders, but a
// ".." after a component of Argument stays, since that component may be a link.
// The empty argument and the exact "/S" (the minimise switch) stay as they are.
std::string AbsolutePath(std::string_view argument, std::string_view folder);

// The process's working folder; "" when it has gone.
std::string WorkingFolder();

} // namespace quillet
