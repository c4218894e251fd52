#pragma once
// The per-user instance lock: <runtime>/<name>.lock held with flock for the life
// of the process (the kernel frees it however the process ends). Plain C++: the
// launcher only looks whether somebody holds it.

#include "platform/UniqueFd.h"

#include <string>
#include <string_view>

namespace quillet {

// The lock both programs agree on.
inline constexpr std::string_view InstanceLockName = "QuilletX64Mutex";

struct LockAttempt {
    enum class State {
        Held,  // this process holds the lock through Fd
        Busy,  // another live process holds it
        Unheld // no lock could be taken; Problem says why
    };
    State state = State::Unheld;
    UniqueFd fd;         // close-on-exec, so that started programs do not keep it
    std::string problem; // "" unless Unheld
};

// Takes the lock in the private runtime folder without waiting.
LockAttempt TryLockInstance(std::string_view name = InstanceLockName);

// True when another process holds the lock. The look takes a shared lock for an
// instant, which never makes two lookers see each other.
bool InstanceRuns(std::string_view name = InstanceLockName);

} // namespace quillet
