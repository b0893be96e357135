/*
 * Converts a smart playlist's settings between the struct and a fixed 16-byte record: the version
 * in byte 0, one-byte settings in bytes 1 to 7, then big-endian numbers. The two functions mirror
 * each other byte for byte, so a change of layout has to be made in both.
 */
#include "platform/medialib/SVParsedSmartInfo.h"

namespace platform::medialib {

std::optional<SVParsedSmartInfo> SVParsedSmartInfoFromData(const uint8_t* bytes, size_t length) {
    // The length is tested before bytes[0] is read, so empty data is refused without touching it.
    // Bytes after the sixteenth are ignored.
    if (!bytes || length < SVSmartInfoLength || bytes[0] != SVSmartInfoVersion)
        return std::nullopt;
    SVParsedSmartInfo info;
    info.dynamic = bytes[1] != 0;
    info.filtered = bytes[2] != 0;
    info.seeded = bytes[3] != 0;
    info.enabledItemsOnly = bytes[4] != 0;
    info.limited = bytes[5] != 0;
    info.limitKind = bytes[6];
    info.reverseLimitOrder = bytes[7] != 0;
    // Each byte is widened before its shift, because a byte of 0x80 or more shifted left by 24
    // would not fit a signed int. Bytes 00 00 01 2C give 300.
    info.limitValue = uint32_t(bytes[8]) << 24 | uint32_t(bytes[9]) << 16 |
                      uint32_t(bytes[10]) << 8 | uint32_t(bytes[11]);
    info.evaluationOrder = uint16_t(bytes[12] << 8 | bytes[13]);
    info.limitOrder = uint16_t(bytes[14] << 8 | bytes[15]);
    return info;
}

void SVSmartInfoToData(const SVParsedSmartInfo& info, uint8_t (&bytes)[SVSmartInfoLength]) {
    bytes[0] = SVSmartInfoVersion;
    // A bool is written as 0 or 1, while the reader takes any nonzero byte as true, so a record
    // that is read and written back can differ in these bytes.
    bytes[1] = info.dynamic;
    bytes[2] = info.filtered;
    bytes[3] = info.seeded;
    bytes[4] = info.enabledItemsOnly;
    bytes[5] = info.limited;
    bytes[6] = info.limitKind;
    bytes[7] = info.reverseLimitOrder;
    for (int i = 0; i < 4; ++i)
        bytes[8 + i] = uint8_t(info.limitValue >> (24 - 8 * i));
    bytes[12] = uint8_t(info.evaluationOrder >> 8);
    bytes[13] = uint8_t(info.evaluationOrder);
    bytes[14] = uint8_t(info.limitOrder >> 8);
    bytes[15] = uint8_t(info.limitOrder);
}

} // namespace platform::medialib
