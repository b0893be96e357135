#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform::simkernel {

// What the watch's power, display and network drivers would report: a property list under
// the device root that survives boots (it is the hardware's state, not the kernel's). The
// control command changes it and then posts the notification; readers take the file again
// when it comes.
inline constexpr const char* kDeviceStateDevicePath = "/.sim/device-state.plist";
inline constexpr const char* kDeviceStateChangedNotification = "com.velbin.simkernel.device-state";

enum class NetworkState { None, Expensive, Inexpensive };

// A watch off its charger, on the wrist with the screen asleep, reaching the network through
// its phone: the state of a fresh root, and of any key the file lacks.
struct DeviceState {
    int64_t batteryLevel = 100; // percent
    bool charging = false;
    bool screenOn = false;
    NetworkState network = NetworkState::Inexpensive;

    bool operator==(const DeviceState&) const = default;

    Dictionary toDictionary() const;
    // Keys of the wrong type or out of range keep their defaults.
    static DeviceState fromDictionary(const Dictionary& d);
    // One "name=value" of the control command ("battery=40", "charging=yes", "screen=on",
    // "network=none|expensive|inexpensive"); false for anything else.
    bool apply(const std::string& setting);
};

// The state under the current device root; the defaults when the file is missing or unreadable.
DeviceState readDeviceState();
Status writeDeviceState(const DeviceState& state);
// Writes the state and posts kDeviceStateChangedNotification.
Status changeDeviceState(const DeviceState& state);

} // namespace platform::simkernel
