#pragma once
// Finds the line starts of the rest of a text on a thread of its own, while the
// view already shows the start. The thread reads the shared bytes and fills its
// own lists; each list is handed over by value to the object's thread (the GUI
// thread) a few times a second, so the view's index is only ever touched there.
// The thread waits while two lists are on their way, so that a busy GUI thread
// does not gather them in memory.
// Destroying the indexer stops the thread, and nothing it found after that is
// delivered.

#include "platform/TextSource.h"

#include <QObject>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quillet {

class LineIndexer : public QObject {
public:
    // Starts: further line starts, in order. Finished: the scan has reached the
    // end of the text; this is the last delivery.
    using Deliver = std::function<void(const std::vector<qint64>& starts, bool finished)>;

    // Scans Source from From, which is a line start or a "\r" that may start a "\r\n".
    LineIndexer(TextSource source, qint64 from, Deliver deliver, QObject* parent = nullptr);
    ~LineIndexer() override;

private:
    void Run(const std::stop_token& stop, qint64 from);
    void Post(std::vector<qint64> starts, bool finished);

    TextSource source_;
    Deliver deliver_;
    std::mutex mutex_;
    std::condition_variable_any taken_;
    int inFlight_ = 0;
    std::jthread thread_;
};

} // namespace quillet
