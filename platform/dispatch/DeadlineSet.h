#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

namespace platform::dispatch {

class Timer;

// When each of many pending things is given up, by identifier. One timer, set for the
// earliest deadline, serves them all: a timer each would wake the timer thread for every one,
// most long after they were done. Those due expire in the order of their deadlines, then of
// their adding. Used on its queue only, where the expiries run.
class DeadlineSet : public std::enable_shared_from_this<DeadlineSet> {
public:
    using Expire = std::function<void(const std::string& identifier)>;
    static std::shared_ptr<DeadlineSet> create(std::shared_ptr<Queue> queue, Expire expire);
    ~DeadlineSet();
    DeadlineSet(const DeadlineSet&) = delete;
    DeadlineSet& operator=(const DeadlineSet&) = delete;

    // Adding an identifier again moves its deadline.
    void add(const std::string& identifier, Clock::Duration after);
    // It is done: it never expires.
    void remove(const std::string& identifier);
    size_t count() const { return byIdentifier_.size(); }

private:
    using Key = std::pair<Clock::TimePoint, uint64_t>;
    DeadlineSet(std::shared_ptr<Queue> queue, Expire expire)
        : queue_(std::move(queue)), expire_(std::move(expire)) {}
    void arm();
    void fire();

    std::shared_ptr<Queue> queue_;
    Expire expire_;
    std::map<Key, std::string> byDeadline_;
    std::unordered_map<std::string, Key> byIdentifier_;
    uint64_t added_ = 0;
    std::shared_ptr<Timer> timer_;
};

} // namespace platform::dispatch
