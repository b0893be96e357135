#pragma once

#include <cstdint>

namespace platform::QTAP {

// A content code: four characters read as one big-endian 32-bit number ('adbs' is 0x61646273).
constexpr uint32_t QTAPCode(const char (&name)[5]) {
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
           uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3]));
}

} // namespace platform::QTAP
