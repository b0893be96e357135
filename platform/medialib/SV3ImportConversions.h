#pragma once

#include "platform/medialib/SV3ImportPropertyKey.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace platform::medialib {

// A four-character content code as one big-endian number ('aeMk' is 0x61654D6B).
constexpr uint32_t SV3FourCharCode(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
           uint32_t(uint8_t(code[2])) << 8 | uint32_t(uint8_t(code[3]));
}

struct SV3QTAPCodeRow {
    SVImportPropertyKey key;
    uint32_t code;
};

// The QTAP content code that carries a key in a payload; 0 for a key no payload carries. The
// fixture writer builds payloads from the same table.
uint32_t SV3QTAPCodeForImportPropertyKey(SVImportPropertyKey key);
std::span<const SV3QTAPCodeRow> SV3QTAPCodeTable();

// A location kind by its name (exact text); 0 for a name not in the table.
int64_t SV3KindForString(std::string_view kind);
// A sync message's media type to the library's media-type bits; 0 for an unknown one.
uint32_t SV3SVMediaTypeForProtocolMediaType(int32_t protocolMediaType);
// Seconds since 1904-01-01 to seconds since 2001-01-01.
double SV3BQAbsoluteTimeFromUInt32HoxelTime(uint32_t seconds);
inline constexpr double SV3HoxelTimeOfLibraryEpoch = 3061152000.0;

// Defaults by sanitised media type.
bool SV3ImportDefaultExcludeFromShuffle(uint32_t mediaType);
bool SV3ImportDefaultRememberBookmarkTime(uint32_t mediaType);

// A fresh random positive 64-bit id, never 0.
int64_t SV3CreateIntegerUUID();

} // namespace platform::medialib
