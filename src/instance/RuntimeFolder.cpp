/*
 * Settles which folder holds the per-user files and checks that it is private.
 * EnsureRuntimeFolderVariable fills in the environment variable that PrivateRuntimeFolder reads,
 * so it has to run first.
 */
#include "instance/RuntimeFolder.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace quillet {

// Mode 0700 passes; 0750 fails on the group bits, 0500 on the owner's missing write bit.
bool IsPrivateFolder(const struct stat& st, uid_t me) {
    return S_ISDIR(st.st_mode) && st.st_uid == me && (st.st_mode & 077) == 0 &&
           (st.st_mode & S_IRWXU) == S_IRWXU;
}

std::string PrivateRuntimeFolder() {
    const char* variable = std::getenv("XDG_RUNTIME_DIR");
    std::string folder = variable ? variable : "";
    if (folder.empty() || folder.front() != '/')
        return {};
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !IsPrivateFolder(st, ::geteuid()))
        return {};
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

namespace {

// The temporary folder as the toolkit names it: $TMPDIR, else /tmp, without a
// trailing delimiter.
std::string TempFolder() {
    const char* variable = std::getenv("TMPDIR");
    std::string folder = variable && *variable ? variable : "/tmp";
    // The size test keeps a bare "/" whole, while "/tmp//" becomes "/tmp".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

} // namespace

void EnsureRuntimeFolderVariable() {
    // A variable set to an empty string also counts as set and stays.
    if (std::getenv("XDG_RUNTIME_DIR"))
        return;
    const std::string folder = TempFolder() + "/quillet-runtime-" + std::to_string(::getuid());
    // EEXIST is the normal case after the first start; the lstat below then decides whether the
    // folder is fit.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
        (st.st_mode & 077) == 0)
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

} // namespace quillet
