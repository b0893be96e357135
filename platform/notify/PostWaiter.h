#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/ClockCondition.h"
#include "platform/foundation/Value.h"

#include <deque>
#include <memory>
#include <string>

namespace platform::notify {

// Collects the posts of one name from the moment it is made, for tests and tools that
// start something and then wait for the post it causes.
class PostWaiter {
public:
    explicit PostWaiter(const std::string& name);
    ~PostWaiter();
    PostWaiter(const PostWaiter&) = delete;
    PostWaiter& operator=(const PostWaiter&) = delete;

    // The registration's status; a waiter that failed to register never sees a post.
    uint32_t status() const { return status_; }
    // Takes the oldest post not yet taken, waiting up to `timeout` on platform::Clock.
    bool wait(Clock::Duration timeout, Dictionary* userInfo = nullptr);

private:
    struct Inbox {
        ClockCondition condition;
        std::deque<Dictionary> posts;
    };

    std::shared_ptr<Inbox> inbox_;
    int token_ = -1;
    uint32_t status_;
};

} // namespace platform::notify
