#pragma once
// The folder of the work files (the archive work folder and the converter's
// output) is shared by every window program that runs from the same program
// folder or with the same cache. Each one holds it with a shared lock while it
// runs, which the kernel lets go however the process ends; a start that can hold
// it alone knows that nobody works there, so what lies there was left by an
// instance that was killed.

#include "platform/UniqueFd.h"

#include <QString>
#include <functional>

namespace quillet {

class WorkHomeClaim {
public:
    WorkHomeClaim() = default;

    // Holds Folder, made when missing, for the object's life; Clean runs first
    // when nobody else holds it. Not held (and Clean not run) when the folder
    // cannot be made or opened or its file system cannot lock.
    static WorkHomeClaim Take(const QString& folder, const std::function<void()>& clean);

    bool IsHeld() const { return fd_.Valid(); }

private:
    explicit WorkHomeClaim(UniqueFd fd) : fd_(std::move(fd)) {}

    UniqueFd fd_;
};

} // namespace quillet
