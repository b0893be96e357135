/*
 * Counts work in outstanding_ under the condition's mutex; when leave() brings it to zero, it
 * queues the stored notifications and wakes the waiters. async() wraps a block so that the group
 * is entered before queueing and left after the run.
 */
#include "platform/dispatch/Group.h"

#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/ThreadPool.h"

namespace platform::dispatch {

std::shared_ptr<Group> Group::create() {
    return std::shared_ptr<Group>(new Group);
}

void Group::enter() {
    std::lock_guard<std::mutex> guard(condition_.mutex());
    ++outstanding_;
}

void Group::leave() {
    // Declared before the guard, so it is destroyed after the mutex is released, along with the
    // queue references it holds.
    std::vector<std::pair<std::shared_ptr<Queue>, Work>> ready;
    std::lock_guard<std::mutex> guard(condition_.mutex());
    if (outstanding_ == 0)
        detail::fatal("group left more often than entered");
    if (--outstanding_ > 0)
        return;
    // Queued before any waiter can see the group empty: once wait() returns, they are on
    // their queues.
    ready = std::move(notifications_);
    notifications_.clear();
    for (auto& [queue, work] : ready)
        queue->async(std::move(work));
    condition_.notifyAll();
}

void Group::wait() {
    waitUntil(Clock::kForever);
}

bool Group::wait(Clock::Duration timeout) {
    return waitUntil(Clock::deadline(timeout));
}

bool Group::waitUntil(Clock::TimePoint deadline) {
    std::unique_lock<std::mutex> lock(condition_.mutex());
    if (outstanding_ == 0)
        return true;
    // BlockingWait is built with the mutex free; the count may change meanwhile, so
    // condition_.waitUntil() tests it again before sleeping.
    lock.unlock();
    ThreadPool::BlockingWait blocking;
    lock.lock();
    return condition_.waitUntil(lock, deadline, [this] { return outstanding_ == 0; });
}

void Group::notify(std::shared_ptr<Queue> queue, Work work) {
    {
        std::lock_guard<std::mutex> guard(condition_.mutex());
        if (outstanding_ > 0) {
            notifications_.emplace_back(std::move(queue), std::move(work));
            return;
        }
    }
    queue->async(std::move(work));
}

void Group::async(std::shared_ptr<Queue> queue, Work work) {
    // Entering inside the block instead would let wait() see an empty group while the block is
    // still queued.
    enter();
    queue->async([self = shared_from_this(), work = std::move(work)]() mutable {
        work();
        work = Work(); // what the block holds goes before the group says it is done
        self->leave();
    });
}

void async(const std::shared_ptr<Group>& group, std::shared_ptr<Queue> queue, Work work) {
    group->async(std::move(queue), std::move(work));
}

} // namespace platform::dispatch
