#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform::medialib {

// A smart playlist's settings, as the library lays them out (IMPORT.md).
struct SVParsedSmartInfo {
    bool dynamic = false;
    bool filtered = false;
    bool seeded = false;
    bool enabledItemsOnly = false;
    bool limited = false;
    uint8_t limitKind = 0;
    bool reverseLimitOrder = false;
    uint32_t limitValue = 0;
    uint16_t evaluationOrder = 0;
    uint16_t limitOrder = 0;

    bool operator==(const SVParsedSmartInfo&) const = default;
};

inline constexpr size_t SVSmartInfoLength = 16;
inline constexpr uint8_t SVSmartInfoVersion = 1;

// None for data that is shorter than the layout or of another version.
std::optional<SVParsedSmartInfo> SVParsedSmartInfoFromData(const uint8_t* bytes, size_t length);
void SVSmartInfoToData(const SVParsedSmartInfo& info, uint8_t (&bytes)[SVSmartInfoLength]);

} // namespace platform::medialib
