#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "appinstall/FRYHOPMessage.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/TimerSource.h"
#include "platform/foundation/Error.h"

namespace appinstall {

// The waiting state of one request: its reply handler runs once, with the reply, a send
// error, or error 26 when the timer fires first. Used on `queue` only.
class FRYHOPReplyContext : public std::enable_shared_from_this<FRYHOPReplyContext> {
public:
    using ReplyBlock = std::function<void(const std::optional<FRYHOPMessage>&, const std::optional<platform::Error>&)>;

    // Starts the timer: the timeout truncated to whole seconds.
    static std::shared_ptr<FRYHOPReplyContext> initWithTimeout(double timeout, std::shared_ptr<platform::dispatch::Queue> queue,
                                                               const std::string& logDescription,
                                                               const std::string& sentID, ReplyBlock replyHandler,
                                                               std::function<void()> completion);
    void runReplyHandlerWithMessage(const std::optional<FRYHOPMessage>& message,
                                    const std::optional<platform::Error>& error);

private:
    FRYHOPReplyContext(std::shared_ptr<platform::dispatch::Queue> queue, ReplyBlock replyHandler,
                       std::function<void()> completion)
        : queue_(std::move(queue)), replyBlock_(std::move(replyHandler)), completion_(std::move(completion)) {}

    std::shared_ptr<platform::dispatch::TimerSource> timeoutTimer_;
    const std::shared_ptr<platform::dispatch::Queue> queue_;
    ReplyBlock replyBlock_;
    std::function<void()> completion_;
};

} // namespace appinstall
