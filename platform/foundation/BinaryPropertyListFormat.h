#pragma once

// Layout of the bplist00 form, shared by its reader and writer.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform::bplist {

inline constexpr char kMagic[] = "bplist00";
inline constexpr size_t kMagicSize = 8;
// 5 unused bytes, sort version, offset int size, object ref size, then three 64-bit fields.
inline constexpr size_t kTrailerSize = 32;

// Error codes in kPropertyListErrorDomain.
inline constexpr int64_t kReadCorruptCode = 1;
inline constexpr int64_t kWriteInvalidCode = 2;

// High nibble of an object's marker byte.
enum Kind : uint8_t {
    kSimple = 0x00, // null, false, true, fill
    kInt = 0x10,
    kReal = 0x20,
    kDate = 0x30,
    kData = 0x40,
    kAsciiString = 0x50,
    kUtf16String = 0x60,
    kUid = 0x80,
    kArray = 0xA0,
    kSet = 0xC0,
    kDict = 0xD0,
};

inline constexpr uint8_t kNull = 0x00;
inline constexpr uint8_t kFalse = 0x08;
inline constexpr uint8_t kTrue = 0x09;
inline constexpr uint8_t kDateMarker = 0x33;
inline constexpr uint8_t kFloat32Marker = 0x22;
inline constexpr uint8_t kFloat64Marker = 0x23;
inline constexpr uint8_t kInt64Marker = 0x13;
inline constexpr uint8_t kInt128Marker = 0x14;
// Low nibble 0xF: the count follows as an int object.
inline constexpr uint8_t kCountFollows = 0x0F;

// Big-endian unsigned of 1 to 8 bytes.
inline uint64_t readBigEndian(const uint8_t* p, size_t n) {
    switch (n) {
    case 1: return p[0];
    case 2: return uint64_t(p[0]) << 8 | p[1];
    case 4: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return __builtin_bswap32(v);
    }
    case 8: {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return __builtin_bswap64(v);
    }
    default: {
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i)
            v = v << 8 | p[i];
        return v;
    }
    }
}

// Smallest of 1, 2, 4 or 8 bytes that holds the value.
inline uint8_t byteWidth(uint64_t v) {
    if (v < (uint64_t(1) << 8))
        return 1;
    if (v < (uint64_t(1) << 16))
        return 2;
    if (v < (uint64_t(1) << 32))
        return 4;
    return 8;
}

} // namespace platform::bplist
