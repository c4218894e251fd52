#pragma once
// The user's private runtime folder, where the instance lock and the hand-off
// socket live. Plain C++: the launcher, which loads no toolkit, uses it too.

#include <string>
#include <sys/stat.h>

namespace quillet {

// True for a real folder (not a link) owned by Me, usable by Me and closed to
// everybody else.
bool IsPrivateFolder(const struct stat& st, uid_t me);

// $XDG_RUNTIME_DIR without a trailing delimiter when it is an absolute path to a
// private folder of this user; "" otherwise.
std::string PrivateRuntimeFolder();

// Without $XDG_RUNTIME_DIR, points it at <temp>/quillet-runtime-<uid>, made private
// when missing, so that every start of this user meets the same lock and socket.
void EnsureRuntimeFolderVariable();

} // namespace quillet
