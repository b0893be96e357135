#pragma once

#include "platform/dispatch/ClockCondition.h"
#include "platform/dispatch/Queue.h"

#include <memory>
#include <utility>
#include <vector>

namespace platform::dispatch {

// Counts outstanding work: enter() and leave() pair; waiters and notifications are released
// when the count comes back to zero.
class Group : public std::enable_shared_from_this<Group> {
public:
    static std::shared_ptr<Group> create();
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

    void enter();
    void leave();

    void wait();
    // False when `timeout` (scaled) passes with work still outstanding.
    bool wait(Clock::Duration timeout);
    bool waitUntil(Clock::TimePoint deadline);

    // Puts `work` on `queue` once the group is empty (at once if it is now).
    void notify(std::shared_ptr<Queue> queue, Work work);
    // Runs `work` on `queue` as part of the group.
    void async(std::shared_ptr<Queue> queue, Work work);

private:
    Group() = default;

    ClockCondition condition_; // guards the rest
    long outstanding_ = 0;
    std::vector<std::pair<std::shared_ptr<Queue>, Work>> notifications_;
};

void async(const std::shared_ptr<Group>& group, std::shared_ptr<Queue> queue, Work work);

} // namespace platform::dispatch
