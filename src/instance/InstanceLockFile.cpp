/*
 * Takes or probes an flock on one file in the private runtime folder. Both entry points build the
 * same path and never wait; the taker hands the open descriptor to its caller, and closing it
 * releases the lock. The file is not deleted here, so its presence alone says nothing about a
 * running instance.
 */
#include "instance/InstanceLockFile.h"

#include "instance/RuntimeFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <utility>

namespace quillet {

namespace {

using State = LockAttempt::State;

LockAttempt Unheld(const char* what, int error) {
    return {State::Unheld, UniqueFd(), std::string(what) + ": " + std::strerror(error)};
}

// flock without waiting: 0, or the error that stopped it.
int LockNow(int fd, int how) {
    // A signal can interrupt flock, so EINTR tries again; a conflicting lock comes back at once as
    // EWOULDBLOCK.
    while (::flock(fd, how | LOCK_NB) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

// <Folder>/<Name>.lock.
std::string LockFilePath(const std::string& folder, std::string_view name) {
    return std::string(folder).append("/").append(name).append(".lock");
}

} // namespace

LockAttempt TryLockInstance(std::string_view name) {
    const std::string folder = PrivateRuntimeFolder();
    if (folder.empty())
        return {State::Unheld, UniqueFd(), "no private runtime folder ($XDG_RUNTIME_DIR)"};
    const std::string path = LockFilePath(folder, name);
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.Valid())
        return Unheld("cannot open the lock file", errno);
    const int error = LockNow(fd.Get(), LOCK_EX);
    if (error == 0)
        return {State::Held, std::move(fd), {}};
    if (error == EWOULDBLOCK)
        return {State::Busy, UniqueFd(), {}};
    return Unheld("cannot lock the lock file", error);
}

bool InstanceRuns(std::string_view name) {
    const std::string folder = PrivateRuntimeFolder();
    if (folder.empty())
        return false;
    const std::string path = LockFilePath(folder, name);
    // Without O_CREAT, a look leaves no file behind.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    // A shared request conflicts only with an exclusive holder. Other errors, a missing file
    // included, read as not running.
    return fd.Valid() && LockNow(fd.Get(), LOCK_SH) == EWOULDBLOCK;
}

} // namespace quillet
