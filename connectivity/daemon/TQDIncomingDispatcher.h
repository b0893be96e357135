#pragma once

#include "connectivity/daemon/TQDIncomingHandler.h"
#include "platform/hop/HOPDevice.h"

#include <optional>
#include <string>

namespace connectivity {

// Turns what the phone sent into calls of the handler: protocol-buffer messages by payload
// send type, resources by their metadata. A message that does not parse arrives with every
// field absent; anything else that is wrong is logged and dropped. Acknowledging is the
// caller's, whatever happened here.
class TQDIncomingDispatcher {
public:
    static void dispatchProtobuf(TQDIncomingHandler& handler, const platform::hop::HOPProtobuf& protobuf,
                                 const platform::hop::HOPMessageContext& context,
                                 const std::optional<std::string>& pairingID);
    static void dispatchResource(TQDIncomingHandler& handler, const std::string& url,
                                 const platform::Dictionary& metadata,
                                 const platform::hop::HOPMessageContext& context,
                                 const std::optional<std::string>& pairingID);
};

} // namespace connectivity
