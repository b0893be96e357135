#pragma once

#include <string>

#include "platform/foundation/Value.h"
#include "platform/hop/HOPDevice.h"

namespace appinstall {

// One message received on a messenger's service: its payload, the service's context of it
// and its sender.
class FRYHOPMessage {
public:
    FRYHOPMessage(platform::Dictionary message, platform::hop::HOPMessageContext hopContext, std::string fromID)
        : message_(std::move(message)), hopContext_(std::move(hopContext)), fromID_(std::move(fromID)) {}

    const platform::Dictionary& message() const { return message_; }
    const platform::hop::HOPMessageContext& hopContext() const { return hopContext_; }
    const std::string& fromID() const { return fromID_; }

private:
    platform::Dictionary message_;
    platform::hop::HOPMessageContext hopContext_;
    std::string fromID_;
};

} // namespace appinstall
