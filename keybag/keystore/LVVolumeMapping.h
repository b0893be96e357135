#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>

// Binding a keybag to its file-system volume through the volume's payload cookie.
namespace lockvaultd {

inline constexpr int kLVVolumeNoPayload = 49154;

// Writes the bag's cookie as the volume's payload; the cookie goes to the caller when asked.
void LVSetCookie(int32_t handle, const std::string& volume, platform::Data* cookie);
// Binds the owner's bag (0 the device bag, else a uid) to the volume, writing the payload
// cookie from the bag of `cookieHandle` first when the volume has none. The key store's code.
uint32_t LVMapVolume(int32_t cookieHandle, int32_t owner, const std::string& volume,
                     const uint8_t volumeUuid[16]);
// Binds the system bag to the volume mounted at the device path; 0 (also for a volume without
// data protection), -6 when its attributes cannot be read, else the daemon's code of the key
// store's answer.
int LVMapDeviceBag(const std::string& mountPoint);

// Posts a statistics scalar (mode 1 sets, others add); with sample n > 0 only one call in n
// on average reports. 0 or -1.
int LVPostTallyScalar(const char* key, int mode, int sample, int64_t value);

} // namespace lockvaultd
