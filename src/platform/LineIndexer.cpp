#include "platform/LineIndexer.h"

#include <QMetaObject>
#include <algorithm>
#include <chrono>
#include <sys/resource.h>
#include <unistd.h>

namespace quillet {

namespace {

// A stop request is seen within one window; the window's pages are let go once
// it has been scanned, so that a mapped file's pages do not stay in memory.
constexpr qint64 WindowBytes = qint64(4) << 20;
// How often the view takes what was found: each delivery lays out its last screen.
// A delivery holds a bounded number of starts, so that the lists in flight stay small.
constexpr auto DeliveryInterval = std::chrono::milliseconds(40);
constexpr size_t DeliveryStarts = size_t(1) << 18;
constexpr int BackgroundNice = 10;

} // namespace

LineIndexer::LineIndexer(TextSource source, qint64 from, Deliver deliver, QObject* parent)
    : QObject(parent), source_(std::move(source)), deliver_(std::move(deliver)),
      thread_([this, from](const std::stop_token& stop) { Run(stop, from); }) {}

LineIndexer::~LineIndexer() {
    thread_.request_stop();
    thread_.join();
    // Deliveries still queued go with this object.
}

void LineIndexer::Run(const std::stop_token& stop, qint64 from) {
    using Clock = std::chrono::steady_clock;
    // The window's painting comes first where cores are few (Linux sets the
    // priority of one thread by its id).
    ::setpriority(PRIO_PROCESS, id_t(::gettid()), BackgroundNice);
    std::vector<qint64> starts;
    auto lastPost = Clock::now();
    while (!stop.stop_requested()) {
        const qint64 limit = std::min(source_.Size(), from + WindowBytes);
        const qint64 next =
            ScanLineStarts(source_, from, limit, starts, DeliveryStarts - starts.size());
        source_.Release(from, next);
        from = next;
        if (from >= source_.Size()) {
            Post(std::move(starts), true);
            return;
        }
        if (starts.size() >= DeliveryStarts || Clock::now() - lastPost >= DeliveryInterval) {
            std::unique_lock lock(mutex_);
            if (!taken_.wait(lock, stop, [this] { return inFlight_ < 2; }))
                return;
            lock.unlock();
            Post(std::exchange(starts, {}), false);
            lastPost = Clock::now();
        }
    }
}

void LineIndexer::Post(std::vector<qint64> starts, bool finished) {
    {
        const std::lock_guard lock(mutex_);
        ++inFlight_;
    }
    QMetaObject::invokeMethod(
        this,
        [this, starts = std::move(starts), finished] {
            {
                const std::lock_guard lock(mutex_);
                --inFlight_;
            }
            taken_.notify_one();
            deliver_(starts, finished);
        },
        Qt::QueuedConnection);
}

} // namespace quillet
