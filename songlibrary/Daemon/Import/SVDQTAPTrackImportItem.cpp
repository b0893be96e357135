#include "songlibrary/Daemon/Import/SVDQTAPTrackImportItem.h"

#include "platform/medialib/SV3ImportConversions.h"
#include "platform/medialib/SVContentRating.h"

namespace songvaultd {

namespace pm = platform::medialib;

namespace {

constexpr double kUnixSecondsOfLibraryEpoch = 978307200.0;

int64_t boolean(int64_t v) {
    return v != 0 ? 1 : 0;
}

} // namespace

uint32_t SVDQTAPTrackImportItem::mediaTypeForQTAPMediaKind(uint32_t f) {
    uint32_t m = 0;
    if (f & 0x1)
        m |= 0x8;
    if (f & 0x2)
        m |= 0x800;
    if (f & 0x4)
        m |= 0x4;
    if (f & 0x8)
        m |= 0x2;
    if (f & 0x20)
        m |= 0x408;
    if (f & 0x40)
        m |= 0x200;
    if (f & 0x400)
        m |= 0x2000;
    if ((f & 0x2) && (f & 0x4))
        m = (m & 0x260E) | 0x100;
    if (f & 0x200000)
        m = (m & ~uint32_t(0x104)) | ((f & 0x2) ? 0x1000 : 0x20);
    if (f & 0x10000)
        return 0x40;
    if (f & 0x400000)
        return 0x10000;
    return m;
}

int64_t SVDQTAPTrackImportItem::libraryDate(int64_t v) {
    if (v == 0)
        return 0;
    return int64_t(double(v) - kUnixSecondsOfLibraryEpoch);
}

int64_t SVDQTAPTrackImportItem::getIntegerValue(pm::SVImportPropertyKey key) const {
    const int64_t v = SVDQTAPImportItem::getIntegerValue(key);
    switch (key) {
    case 0x1000001:
    case 0x200000C:
        return mediaTypeForQTAPMediaKind(uint32_t(v));
    case 0x1000015:
        return v == 0 ? 1 : v;
    case 0x100001A:
    case 0x100001E:
    case 0x200000F:
    case 0x5000006:
    case 0x500000F:
    case 0x7000003:
        return boolean(v);
    case 0x100001F:
    case 0x200000B:
    case 0x5000007:
    case 0x5000008:
    case 0x5000009:
    case 0x6000018:
    case 0x6000019:
        return libraryDate(v);
    case 0x2000008:
        return v != 0 ? v : childInteger(pm::SV3FourCharCode("assz"));
    case 0x200000D:
        return v != 0 ? v : _getContentRatingRank();
    case 0x200000E:
        return _getContentRatingRank();
    case 0x200001A:
        return _getLocationKind();
    case 0x5000013:
    case 0xA00001A:
        return v == 32 ? 1 : 0;
    case 0x6000010:
        return v != 0 ? v : childInteger(pm::SV3FourCharCode("aeND"));
    case 0x7000002:
        return (v >> 15) & 1;
    default:
        return v;
    }
}

float SVDQTAPTrackImportItem::getFloatValue(pm::SVImportPropertyKey key) const {
    const float value = SVDQTAPImportItem::getFloatValue(key);
    if (key != 0x7000012 && key != 0x7000013)
        return value;
    return float(pm::SV3BQAbsoluteTimeFromUInt32HoxelTime(uint32_t(value)));
}

bool SVDQTAPTrackImportItem::hasValue(pm::SVImportPropertyKey key) const {
    if (key < 0x1000000 || key - 0x1000000 >= 0xA000000)
        return false;
    return SVDQTAPImportItem::hasValue(key);
}

int64_t SVDQTAPTrackImportItem::_getLocationKind() const {
    const auto format = getStringValue(0x3000009).string;
    const int64_t codec = getIntegerValue(0x3000003);
    if (format == "m4p")
        return 13;
    if (codec == pm::SV3FourCharCode("alac"))
        return 26;
    if (codec == pm::SV3FourCharCode("mp4a")) {
        const int64_t cloud = getIntegerValue(0x600000B);
        return cloud == 1 ? 14 : cloud == 2 ? 15 : 12;
    }
    if (codec == pm::SV3FourCharCode("mpeg") && getIntegerValue(0x3000004) == 3)
        return 42;
    if (format == "m4v")
        return (child(pm::SV3FourCharCode("aeMk")) &&
                (childInteger(pm::SV3FourCharCode("aeMk")) & 0x20))
                   ? 5
                   : 3;
    return 0;
}

int64_t SVDQTAPTrackImportItem::_getContentRatingRank() const {
    const std::string rating = childString(pm::SV3FourCharCode("aeCR"));
    if (rating.empty())
        return 0;
    return pm::SVContentRating::initWithStringRepresentation(rating).ratingRank();
}

} // namespace songvaultd
