#pragma once

#include "platform/foundation/Uuid.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform::hop {

// A paired phone as the messaging service shows it.
struct HOPDevice {
    bool isActive = false;
    bool isConnected = false;
    std::string uniqueIDOverride; // the pairing identifier
    Uuid nsuuid;                  // its Bluetooth identifier
    std::string name;
    Dictionary properties;

    static std::optional<HOPDevice> fromValue(const Value& value);
    // The from-id its messages carry.
    std::string fromID() const;
};

// A protocol-buffer message: its type, its bytes and whether it answers a request.
struct HOPProtobuf {
    uint16_t type = 0;
    Data data;
    bool isResponse = false;
};

// What comes with a received message.
struct HOPMessageContext {
    std::string fromID;
    std::string outgoingResponseIdentifier; // the message's own identifier: reply with it
    std::string incomingResponseIdentifier; // for a reply: the identifier of our request
    bool expectsPeerResponse = false;
    std::string serviceIdentifier; // the sub-service
    std::string originalDestinationDevice;
    std::string uniqueIDOverride; // the sender's pairing identifier
    Dictionary options;

    static HOPMessageContext fromDictionary(const Dictionary& d);
    Dictionary toDictionary() const;
};

} // namespace platform::hop
