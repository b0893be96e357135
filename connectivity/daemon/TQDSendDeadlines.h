#pragma once

#include "platform/dispatch/Clock.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace platform::dispatch {
class Timer;
}

namespace connectivity {

// When each send still without a result is given up. One timer, set for the earliest
// deadline, serves them all: a timer per send would wake the timer thread for every app
// message. tqdQueue() only.
class TQDSendDeadlines : public std::enable_shared_from_this<TQDSendDeadlines> {
public:
    using Expire = std::function<void(const std::string& identifier)>;
    static std::shared_ptr<TQDSendDeadlines> create(Expire expire);
    ~TQDSendDeadlines();

    void add(const std::string& identifier, platform::Clock::Duration after);
    // Its result came: it is never given up.
    void remove(const std::string& identifier);
    size_t count() const { return due_.size(); }

private:
    explicit TQDSendDeadlines(Expire expire) : expire_(std::move(expire)) {}
    void arm();
    void fire();

    Expire expire_;
    std::map<std::string, platform::Clock::TimePoint> due_;
    std::shared_ptr<platform::dispatch::Timer> timer_;
};

} // namespace connectivity
