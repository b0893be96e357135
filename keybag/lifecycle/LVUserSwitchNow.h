#pragma once

#include "keybag/sessions/LVUserSessionTable.h"

#include <cstdint>
#include <optional>

// The last step of every user switch: the choice is written where the next early-boot pass
// finds it, the device leaves the USB bus and the userspace reboots.
namespace lockvaultd {

// nextsession.kb's plain record: the uid to boot next and the uid in front when written.
struct LVNextSessionRecord {
    int32_t nextUID = -1;
    int32_t foregroundUID = -1;
};
inline constexpr size_t kLVNextSessionRecordSize = 32;
inline constexpr size_t kLVNextSessionWrappedCapacity = 72;
inline constexpr uint32_t kLVNextSessionKeyClass = 13;

// Wraps the record with the device bag and stores it; false (logged) when either fails.
bool writeNextSessionRecord(const LVNextSessionRecord& record);
// The unwrapped record; none (logged) when the file, its blob or the unwrap fails.
std::optional<LVNextSessionRecord> readNextSessionRecord();

// False, without rebooting, when nextsession.kb cannot be written.
bool USRSwitchNow(const LVSessionRecord& record, const std::optional<platform::Data>& opaque);

// The USB device controller's off-bus requests, as the simulated controller keeps them:
// a property list with "ForceOffBus" (the last value) and "Requests" (how many).
inline constexpr const char* kLVUSBControllerState = "/.sim/volatile/usb-device-controller.plist";

} // namespace lockvaultd
