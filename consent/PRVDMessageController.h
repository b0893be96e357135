#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace grantd {

// The key every device-to-device message of the daemon carries its type under.
inline constexpr const char* kPRVDMessageTypeKey = "PRVDMessageTypeKey";
inline constexpr const char* kPRVDSyncMessageTypeSlaveAccessRequestForService =
    "PRVDSyncMessageTypeSlaveAccessRequestForService";

// Typed messages to and from the paired device. Its dictionaries are touched on its own
// serial queue only; a subclass provides the transport.
class PRVDMessageController : public std::enable_shared_from_this<PRVDMessageController> {
public:
    // Given nil when the message went, else the error.
    using SendHandler = std::function<void(const std::optional<platform::Error>&)>;
    using IncomingHandler = std::function<void(const platform::Dictionary&)>;

    virtual ~PRVDMessageController() = default;

    // The process's one controller, made on first use; null when it could not be made.
    static std::shared_ptr<PRVDMessageController> sharedMessageControllerForCurrentPlatform();

    // Sends the dictionary with the type added. Answers the message's identifier when the
    // transport took it, so that its sender can give up on it (forgetSendHandler).
    std::optional<std::string> sendMessage(const platform::Dictionary& message,
                                           const std::optional<std::string>& type,
                                           SendHandler handler);
    // Registers (or, with an empty handler, removes) the handler of a received type.
    void setIncomingMessageType(const std::optional<std::string>& type, IncomingHandler handler);
    // Drops the send handler of a message whose sender no longer waits.
    virtual void forgetSendHandler(const std::string& identifier) {}

    // A received message: dispatched by its type on the queue, or logged and dropped.
    void receivedMessage(const platform::Dictionary& message, const std::string& from);

    const std::shared_ptr<platform::dispatch::Queue>& queue() const { return queue_; }

protected:
    PRVDMessageController() = default;
    bool init();
    virtual std::optional<std::string> _sendMessage(const platform::Dictionary& message,
                                                    SendHandler handler);
    virtual void _makeReadyToReceiveMessages() {}

private:
    std::shared_ptr<platform::dispatch::Queue> queue_;
    std::map<std::string, IncomingHandler> messageTypesToHandlers_; // on queue_
};

} // namespace grantd
