#pragma once

#include "connectivity/protobuf/TQDProtoFirstUnlockAck.h"
#include "connectivity/protobuf/TQDProtoFirstUnlockRequest.h"
#include "connectivity/protobuf/TQDProtoFirstUnlockState.h"

namespace connectivity {

// Where the first-unlock manager sends its three messages: the daemon, on the insecure
// device-to-device service. A send while the service is unavailable is skipped.
class TQDFirstUnlockSender {
public:
    virtual ~TQDFirstUnlockSender() = default;
    virtual void sendFirstUnlockState(const TQDProtoFirstUnlockState& state) = 0;
    virtual void sendFirstUnlockRequest(const TQDProtoFirstUnlockRequest& request) = 0;
    virtual void sendFirstUnlockAck(const TQDProtoFirstUnlockAck& ack) = 0;
};

} // namespace connectivity
