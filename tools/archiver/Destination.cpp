#include "Destination.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>

namespace quillet::archiver {

namespace {

std::string ErrorText() {
    return std::strerror(errno);
}

// A name for the file while it is written, unused in Folder.
UniqueFd CreatePartial(int folder, std::string& name) {
    static std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = ".partial-" + std::to_string(random());
        const int fd = ::openat(folder, name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST)
            return UniqueFd(fd);
    }
    return UniqueFd();
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

bool CopyData(int fd, const MemberRead& read) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(buffer, sizeof buffer);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!WriteAll(fd, buffer, size_t(got)))
            return false;
    }
}

} // namespace

std::optional<std::vector<std::string>> MemberComponents(std::string_view name) {
    // The system reads a name up to a NUL: "..\0x" would be "..".
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return std::nullopt;
        parts.emplace_back(part);
        start = end + 1;
    }
    return parts;
}

Destination::Destination(const std::string& folder)
    : folder_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

// The folder holding the first Count components, made where missing.
UniqueFd Destination::OpenFolders(const std::vector<std::string>& components, size_t count,
                                  std::string& why) {
    UniqueFd current(::dup(folder_.Get()));
    for (size_t i = 0; i < count && current.Valid(); ++i) {
        const char* part = components[i].c_str();
        if (::mkdirat(current.Get(), part, 0755) != 0 && errno != EEXIST)
            break;
        // A symbolic link on the way is refused, not followed.
        current = UniqueFd(
            ::openat(current.Get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!current.Valid())
        why = ErrorText();
    return current;
}

bool Destination::MakeFolders(const std::vector<std::string>& components, std::string& why) {
    return OpenFolders(components, components.size(), why).Valid();
}

// The data goes to a partial file in the destination first, so a member that
// cannot be read leaves neither a file nor its folders behind.
bool Destination::WriteFile(const std::vector<std::string>& components, const MemberRead& read,
                            const std::function<bool()>& verify, std::string& why) {
    std::string partial;
    bool complete = false;
    {
        const UniqueFd file = CreatePartial(folder_.Get(), partial);
        if (!file.Valid()) {
            why = ErrorText();
            return false;
        }
        complete = CopyData(file.Get(), read) && verify();
    }
    if (!complete)
        why = "the stored data cannot be read";
    const UniqueFd parent =
        complete ? OpenFolders(components, components.size() - 1, why) : UniqueFd();
    // Replaces what had the name, a symbolic link itself rather than its target.
    if (parent.Valid() &&
        ::renameat(folder_.Get(), partial.c_str(), parent.Get(), components.back().c_str()) == 0)
        return true;
    if (complete && parent.Valid())
        why = ErrorText();
    ::unlinkat(folder_.Get(), partial.c_str(), 0);
    return false;
}

} // namespace quillet::archiver
