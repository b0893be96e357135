/*
 * Collects blocks from any thread in a deque, which run() empties on the thread that calls it.
 * enqueue() and resume() change the state under the mutex of condition_ and then notify;
 * takeReady() waits on that condition and hands back one block, which run() executes with the
 * mutex released. The draining thread is recorded under a separate mutex, so a nested run on it is
 * let through while a second thread ends in a fatal error.
 */
#include "platform/dispatch/MainQueue.h"

#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/QueueFrame.h"

namespace platform::dispatch {

namespace {
// How often a run with a predicate looks at it when no block arrives.
constexpr std::chrono::milliseconds kPredicatePoll{5};
} // namespace

// Marks the calling thread as the one draining; two at once would break the queue's order.
class MainQueue::Drainer {
public:
    explicit Drainer(MainQueue& queue) : queue_(queue) {
        std::lock_guard<std::mutex> guard(queue_.drainerMutex_);
        if (queue_.drainDepth_ > 0 && queue_.drainer_ != std::this_thread::get_id())
            detail::fatal("the main queue is already being run on another thread");
        queue_.drainer_ = std::this_thread::get_id();
        ++queue_.drainDepth_;
    }
    ~Drainer() {
        std::lock_guard<std::mutex> guard(queue_.drainerMutex_);
        // A nested run takes the depth from 1 to 2 and back, so the thread stays recorded until
        // its outermost run ends.
        if (--queue_.drainDepth_ == 0)
            queue_.drainer_ = std::thread::id();
    }

private:
    MainQueue& queue_;
};

std::shared_ptr<MainQueue> MainQueue::shared() {
    // Never deleted, so the queue is still there for threads and static destructors that use it
    // during exit.
    static auto* queue = new std::shared_ptr<MainQueue>(std::make_shared<MainQueue>());
    return *queue;
}

MainQueue::MainQueue() : Queue("velbin.main", Kind::Main, nullptr, QoS::UserInteractive) {}

void MainQueue::suspend() {
    std::lock_guard<std::mutex> guard(condition_.mutex());
    ++suspensions_;
}

void MainQueue::resume() {
    {
        std::lock_guard<std::mutex> guard(condition_.mutex());
        if (suspensions_ == 0)
            overResume();
        --suspensions_;
    }
    condition_.notifyAll();
}

void MainQueue::enqueue(Work work, bool) {
    {
        std::lock_guard<std::mutex> guard(condition_.mutex());
        blocks_.push_back(std::move(work));
    }
    condition_.notifyAll();
}

bool MainQueue::run(const std::function<bool()>& pred, Clock::TimePoint deadline) {
    Drainer drainer(*this);
    for (;;) {
        if (pred && pred())
            return true;
        bool stop = false;
        Work work = takeReady(pred, deadline, stop);
        // Time is up with nothing ready. pred is read once more, as it may have come true since
        // the last look; without a pred the result is false.
        if (stop)
            return pred && pred();
        // The wait ended without a block, so go round to read pred and the deadline again.
        if (!work)
            continue;
        detail::QueueFrame frame(this);
        work();
    }
}

Work MainQueue::takeReady(const std::function<bool()>& pred, Clock::TimePoint deadline,
                          bool& stop) {
    std::unique_lock<std::mutex> lock(condition_.mutex());
    auto ready = [this] { return suspensions_ == 0 && !blocks_.empty(); };
    // Ready blocks come before the deadline check, so a run whose deadline has already passed
    // still drains what is queued.
    if (!ready()) {
        if (Clock::now() >= deadline) {
            stop = true;
            return Work();
        }
        auto poll = pred ? std::chrono::nanoseconds(kPredicatePoll) : std::chrono::nanoseconds{};
        if (!condition_.waitUntil(lock, deadline, ready, poll))
            return Work();
    }
    Work work = std::move(blocks_.front());
    blocks_.pop_front();
    return work;
}

} // namespace platform::dispatch
