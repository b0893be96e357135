#pragma once

#include "platform/simkernel/KernelClient.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The effaceable storage: small lockers whose wiping makes the keybag files unreadable. Each
// access opens the driver's user client and closes it again.
namespace lockvaultd {

inline constexpr uint32_t kLVSystemBagLocker = 0x42414731; // "BAG1"
inline constexpr uint32_t kLVUserBagLocker = 0x42414732;   // "BAG2"
inline constexpr size_t kLVWipeInfoSize = 52;

// The wipe information kept in a locker: its id (little-endian), the IV and the wipe key.
struct LVWipeInfo {
    uint32_t lockerId = 0;
    std::array<uint8_t, 16> iv{};
    std::array<uint8_t, 32> key{};

    std::array<uint8_t, kLVWipeInfoSize> encode() const;
    static LVWipeInfo decode(const uint8_t* record);
};

DKReturn storeBlastableBytes(uint32_t lockerId, const void* record, size_t size);
// `size` is the capacity on entry and the record's size on exit.
DKReturn loadBlastableBytes(uint32_t lockerId, void* record, size_t* size);

} // namespace lockvaultd
