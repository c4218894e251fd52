/*
 * Holds a time limit with a second thread that sleeps on a condition variable. Destroying the
 * object in time sets done_, wakes the thread and joins it. Otherwise the thread writes the state
 * itself and ends the process.
 */
#include "app/SnapshotWatchdog.h"

#include "platform/NativeNames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace quillet {

// thread_ is declared last and so starts last, when the members Watch uses already exist.
SnapshotWatchdog::SnapshotWatchdog(const CommandLine& cl, int promisedMs, int fireAfterMs)
    : stateJson_(cl.stateJson), pictureWanted_(!cl.snapshotPng.isEmpty()),
      argument_(DisplayName(cl.firstArgument)), promisedMs_(promisedMs),
      thread_([this, fireAfterMs] { Watch(fireAfterMs); }) {}

SnapshotWatchdog::~SnapshotWatchdog() {
    {
        // Set without the mutex, done_ could change between the watcher's check and its sleep; the
        // wake would be lost and join() would last until the timeout.
        const std::lock_guard lock(mutex_);
        done_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SnapshotWatchdog::Watch(int fireAfterMs) {
    std::unique_lock lock(mutex_);
    if (!wake_.wait_for(lock, std::chrono::milliseconds(fireAfterMs), [this] { return done_; }))
        GiveUp();
}

void SnapshotWatchdog::GiveUp() {
    // The argument goes in last, so a "%1" in a file name is not replaced.
    const QString error = QStringLiteral("プレビューが%1秒以内に終わりませんでした: %2")
                              .arg(promisedMs_ / 1000)
                              .arg(argument_);
    const QJsonObject state{{"timedOut", true},
                            {"argument", argument_},
                            {"errors", QJsonArray{error}},
                            {"messages", QJsonArray()}};
    bool written = true;
    if (!stateJson_.isEmpty()) {
        QSaveFile file(stateJson_);
        const QByteArray bytes = QJsonDocument(state).toJson();
        written =
            file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    }
    std::fputs("quillet: the preview did not settle in time\n", stderr);
    // Skips destructors and exit handlers, which would run while the GUI thread is still busy.
    std::_Exit(written && !pictureWanted_ ? 1 : 2);
}

} // namespace quillet
