/*
 * Keeps two maps in step, one ordered by deadline and one keyed by identifier, under a single
 * timer. add() and fire() call arm() to set the timer for the earliest entry, and fire() hands
 * each due identifier to expire_.
 */
#include "platform/dispatch/DeadlineSet.h"

#include "platform/dispatch/Timer.h"

#include <chrono>
#include <vector>

namespace platform::dispatch {

std::shared_ptr<DeadlineSet> DeadlineSet::create(std::shared_ptr<Queue> queue, Expire expire) {
    return std::shared_ptr<DeadlineSet>(new DeadlineSet(std::move(queue), std::move(expire)));
}

DeadlineSet::~DeadlineSet() {
    if (timer_)
        timer_->invalidate();
}

void DeadlineSet::add(const std::string& identifier, Clock::Duration after) {
    // The old entry has to go first: emplace() would keep the old key in byIdentifier_ and leave
    // two deadlines in byDeadline_.
    remove(identifier);
    // added_ keeps equal deadlines apart and in order of adding.
    const Key key{Clock::deadline(after), added_++};
    byDeadline_.emplace(key, identifier);
    byIdentifier_.emplace(identifier, key);
    arm();
}

void DeadlineSet::remove(const std::string& identifier) {
    auto it = byIdentifier_.find(identifier);
    if (it == byIdentifier_.end())
        return;
    byDeadline_.erase(it->second);
    byIdentifier_.erase(it);
}

// Moved only for an earlier deadline; one that fires for a deadline since removed finds
// nothing due and sets itself for the next.
void DeadlineSet::arm() {
    if (byDeadline_.empty())
        return;
    const Clock::TimePoint earliest = byDeadline_.begin()->first.first;
    if (timer_ && timer_->isValid() && timer_->fireDate() <= earliest)
        return;
    if (!timer_ || !timer_->isValid()) {
        // A strong reference would form a cycle through timer_ and keep the destructor from
        // running.
        std::weak_ptr<DeadlineSet> weakSelf = weak_from_this();
        // Made parked, then set to the deadline, which is absolute.
        timer_ = Timer::scheduled(std::chrono::hours(24), [weakSelf] {
            if (auto self = weakSelf.lock())
                self->fire();
        }, queue_);
    }
    timer_->setFireDate(earliest);
}

void DeadlineSet::fire() {
    const auto now = Clock::now();
    std::vector<std::string> expired;
    // Due entries leave both maps before the callbacks run, so expire_ may add the same identifier
    // again.
    while (!byDeadline_.empty() && byDeadline_.begin()->first.first <= now) {
        expired.push_back(std::move(byDeadline_.begin()->second));
        byIdentifier_.erase(expired.back());
        byDeadline_.erase(byDeadline_.begin());
    }
    arm();
    for (const auto& identifier : expired)
        expire_(identifier);
}

} // namespace platform::dispatch
