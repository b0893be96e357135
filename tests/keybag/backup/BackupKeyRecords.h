#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>

namespace lockvaultd::testing {

// A key record as the key store delivers it: 16 header bytes, the big-endian id, 8 more
// header bytes, the big-endian payload length, then `length` payload bytes of `fill`.
inline platform::Data backupKeyRecord(uint64_t id, uint32_t length, uint8_t fill) {
    platform::Data record(36 + length, fill);
    for (int i = 0; i < 16; ++i)
        record[i] = uint8_t(0xA0 + i);
    for (int i = 0; i < 8; ++i)
        record[16 + i] = uint8_t(id >> (56 - 8 * i));
    for (int i = 0; i < 8; ++i)
        record[24 + i] = uint8_t(0xB0 + i);
    for (int i = 0; i < 4; ++i)
        record[32 + i] = uint8_t(length >> (24 - 8 * i));
    return record;
}

inline platform::Data joined(std::initializer_list<platform::Data> parts) {
    platform::Data out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

} // namespace lockvaultd::testing
