#pragma once

#include "platform/foundation/Value.h"

#include <memory>
#include <string>

namespace platform::pairing {

inline constexpr const char* PQDevicePropertyPairingID = "PQDevicePropertyPairingID";
inline constexpr const char* PQDevicePropertyName = "PQDevicePropertyName";
inline constexpr const char* PQDevicePropertyIsInternalInstall = "PQDevicePropertyIsInternalInstall";
inline constexpr const char* PQDevicePropertyHWModelString = "PQDevicePropertyHWModelString";
inline constexpr const char* PQDevicePropertyProductType = "PQDevicePropertyProductType";
inline constexpr const char* PQDevicePropertySystemName = "PQDevicePropertySystemName";
inline constexpr const char* PQDevicePropertySystemVersion = "PQDevicePropertySystemVersion";
inline constexpr const char* PQDevicePropertySystemBuildVersion =
    "PQDevicePropertySystemBuildVersion";
inline constexpr const char* PQDevicePropertyLocalPairingDataStorePath =
    "PQDevicePropertyLocalPairingDataStorePath";

// One paired phone, as the registry saw it when it made this object.
class PQDevice {
public:
    explicit PQDevice(Dictionary value) : value_(std::move(value)) {}

    // The pairing identifier as a UUID, the name and store path as strings, the other
    // properties as the phone gave them; null when absent.
    Value valueForProperty(const std::string& property) const;

    std::string pairingID() const;
    std::string bluetoothID() const;
    bool isActive() const;
    // The device as hopd described it.
    const Dictionary& dictionary() const { return value_; }

private:
    Dictionary value_;
};

} // namespace platform::pairing
