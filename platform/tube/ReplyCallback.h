#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/tube/ProcessActivity.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace platform::tube {

class Connection;
struct Method;

// The reply block of an exported-interface call. Copies share one state: the first call
// sends the reply, from any thread; a second call is logged and does nothing. When the last
// copy goes without a call, the caller's error handler runs instead (a ReplyDropped error)
// and that is logged too. An empty callback (the caller wants no reply) does nothing.
class ReplyCallback {
public:
    ReplyCallback() = default;

    explicit operator bool() const { return state_ != nullptr; }
    void operator()(Array values) const;
    // Answers the caller's error handler instead of its reply handler; counts as the answer.
    void fail(const Error& error) const;

private:
    friend class Connection;
    struct State {
        std::weak_ptr<Connection> connection;
        uint64_t callId = 0;
        std::string selector;
        std::atomic<bool> answered{false};
        ProcessActivity::RequestToken request;
        std::shared_ptr<void> inFlight; // the connection's count of unanswered requests
        ~State();
    };

    ReplyCallback(std::weak_ptr<Connection> connection, uint64_t callId, std::string selector,
                  std::shared_ptr<void> inFlight);

    std::shared_ptr<State> state_;
};

} // namespace platform::tube
