/*
 * Turns the dictionaries that describe phones and received messages into typed structs, and a
 * message context back into a dictionary. Both readers go through the same two lenient lookups, so
 * a missing or mistyped entry yields a default and no error. The only input refused is a device
 * value that is no dictionary at all.
 */
#include "platform/hop/HOPDevice.h"

#include "platform/hop/HOPConstants.h"
#include "platform/hop/HOPProtocol.h"

namespace platform::hop {

// The type is tested before the value is taken; callers cannot tell an absent key from one of
// another type.
static std::string stringAt(const Dictionary& d, const char* key) {
    auto it = d.find(key);
    return it != d.end() && it->second.isString() ? it->second.asString() : std::string();
}

static bool flagAt(const Dictionary& d, const char* key) {
    auto it = d.find(key);
    return it != d.end() && it->second.isBool() && it->second.asBool();
}

std::optional<HOPDevice> HOPDevice::fromValue(const Value& value) {
    if (!value.isDictionary())
        return std::nullopt;
    const Dictionary& d = value.asDictionary();
    HOPDevice out;
    out.isActive = flagAt(d, device::kIsActive);
    out.isConnected = flagAt(d, device::kIsConnected);
    out.uniqueIDOverride = stringAt(d, device::kUniqueIDOverride);
    out.name = stringAt(d, device::kName);
    // Text that does not parse leaves nsuuid default-constructed, and the rest of the device still
    // stands.
    if (auto bt = Uuid::parse(stringAt(d, device::kNSUUID)))
        out.nsuuid = *bt;
    if (auto it = d.find(device::kProperties); it != d.end() && it->second.isDictionary())
        out.properties = it->second.asDictionary();
    return out;
}

// With uniqueIDOverride "A1" this gives "hop-device:A1"; with an empty one it is the bare prefix.
std::string HOPDevice::fromID() const {
    return kHOPFromIDPrefix + uniqueIDOverride;
}

HOPMessageContext HOPMessageContext::fromDictionary(const Dictionary& d) {
    HOPMessageContext c;
    c.fromID = stringAt(d, context::kFromID);
    c.outgoingResponseIdentifier = stringAt(d, context::kOutgoingResponseIdentifier);
    c.incomingResponseIdentifier = stringAt(d, context::kIncomingResponseIdentifier);
    c.expectsPeerResponse = flagAt(d, context::kExpectsPeerResponse);
    c.serviceIdentifier = stringAt(d, context::kServiceIdentifier);
    c.originalDestinationDevice = stringAt(d, context::kOriginalDestinationDevice);
    c.uniqueIDOverride = stringAt(d, context::kUniqueIDOverride);
    if (auto it = d.find(context::kOptions); it != d.end() && it->second.isDictionary())
        c.options = it->second.asDictionary();
    return c;
}

Dictionary HOPMessageContext::toDictionary() const {
    // Unset strings are written as empty ones; fromDictionary reads an empty entry and an absent
    // one alike.
    return Dictionary{{context::kFromID, fromID},
                      {context::kOutgoingResponseIdentifier, outgoingResponseIdentifier},
                      {context::kIncomingResponseIdentifier, incomingResponseIdentifier},
                      {context::kExpectsPeerResponse, expectsPeerResponse},
                      {context::kServiceIdentifier, serviceIdentifier},
                      {context::kOriginalDestinationDevice, originalDestinationDevice},
                      {context::kUniqueIDOverride, uniqueIDOverride}};
}

} // namespace platform::hop
