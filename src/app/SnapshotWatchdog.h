#pragma once
// Snapshot mode promises to end within its time limit whatever the input. A
// preview stuck in one call on the GUI thread cannot be interrupted there, so a
// watchdog on a thread of its own writes a state that says so and ends the
// process. The window cannot be drawn from that thread: no picture is written.

#include "app/CommandLine.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace quillet {

class SnapshotWatchdog {
public:
    // Fires after FireAfterMs unless destroyed first; the state names the promised
    // limit, PromisedMs. On firing the process ends with 1 (state written, no
    // picture asked for) or 2 (a picture was asked for, or the state could not be
    // written).
    SnapshotWatchdog(const CommandLine& cl, int promisedMs, int fireAfterMs);
    ~SnapshotWatchdog();
    SnapshotWatchdog(const SnapshotWatchdog&) = delete;
    SnapshotWatchdog& operator=(const SnapshotWatchdog&) = delete;

private:
    void Watch(int fireAfterMs);
    [[noreturn]] void GiveUp();

    const QString stateJson_;
    const bool pictureWanted_;
    const QString argument_;
    const int promisedMs_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

} // namespace quillet
