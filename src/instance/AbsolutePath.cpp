/*
 * Makes a path absolute by working on its text alone, without asking the file system. Both paths
 * are cut into views of their components, the argument's are applied to the folder's, and the
 * result is joined anew with single slashes.
 */
#include "instance/AbsolutePath.h"

#include <cerrno>
#include <unistd.h>
#include <vector>

namespace quillet {

namespace {

// The non-empty components of Path. A "/" byte is never part of a longer UTF-8
// sequence, so splitting the bytes splits the names.
std::vector<std::string_view> Components(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        // After the last component start becomes size + 1, which ends the loop; "a//b/" yields a
        // and b.
        start = end + 1;
    }
    return parts;
}

} // namespace

std::string AbsolutePath(std::string_view argument, std::string_view folder) {
    if (argument.empty() || argument == "/S")
        return std::string(argument);
    const bool relative = argument.front() != '/';
    std::vector<std::string_view> parts;
    if (relative)
        parts = Components(folder);
    // Climbing ends at the argument's first real component: against /home/u, "../x/../y" gives
    // /home/x/../y. An absolute argument does not climb at all, so its ".." stays.
    bool climbing = relative;
    for (std::string_view part : Components(argument)) {
        if (part == ".")
            continue;
        if (part == ".." && climbing) {
            // Climbing past the root stays at the root.
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        climbing = false;
        parts.push_back(part);
    }
    std::string path;
    for (std::string_view part : parts)
        path.append("/").append(part);
    return path.empty() ? "/" : path;
}

std::string WorkingFolder() {
    std::string buffer(4096, '\0');
    while (!::getcwd(buffer.data(), buffer.size())) {
        // ERANGE means that the buffer is too small, so it is doubled; another error ends the
        // attempt.
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(buffer.find('\0'));
    return buffer;
}

} // namespace quillet
