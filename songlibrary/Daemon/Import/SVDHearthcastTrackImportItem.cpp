/*
 * Adapts a QTAP track element to this source by overriding its validity test, a few string keys
 * and the way an existing track is matched. The integer under key 0x600000D is both shown in the
 * description and used for the match.
 */
#include "songlibrary/Daemon/Import/SVDHearthcastTrackImportItem.h"

#include "platform/medialib/SV3ComparisonPredicate.h"
#include "platform/medialib/SV3EntityProperties.h"
#include "platform/medialib/SV3ImportConversions.h"

#include <sstream>

namespace songvaultd {

namespace pm = platform::medialib;

bool SVDHearthcastTrackImportItem::isValid() {
    // Only the low 32 bits count: 0x100000000 would be cut to 0 and the track refused.
    return uint32_t(getIntegerValue(pm::SVImportPropertyKeyMediaType)) != 0;
}

pm::SV3ImportValue SVDHearthcastTrackImportItem::getStringValue(pm::SVImportPropertyKey key) const {
    switch (key) {
    case 0x2000007:
    case 0xA00000D: {
        // Without an asfm child the answer is a default SV3ImportValue; the base class is not
        // asked.
        auto format = child(pm::SV3FourCharCode("asfm"));
        return format ? pm::SV3ImportValue{true, format->stringValue()} : pm::SV3ImportValue{};
    }
    case 0x6000008:
    case 0x600000A:
        return {true, ""};
    default:
        return SVDQTAPTrackImportItem::getStringValue(key);
    }
}

std::string SVDHearthcastTrackImportItem::getDescription() const {
    std::ostringstream out;
    out << "<SVDHearthcastTrackImportItem " << static_cast<const void*>(this)
        << " hearthcastId=" << getIntegerValue(0x600000D) << ">";
    return out.str();
}

std::vector<pm::SV3PredicatePtr> SVDHearthcastTrackImportItem::getDeduplicationPredicates() const {
    const int64_t id = getIntegerValue(0x600000D);
    // An id of 0 counts as none: matching on it could join unrelated tracks that lack an id.
    if (id == 0)
        return {};
    return {pm::SV3ComparisonPredicate::predicateWithPropertyEqualToInt64(
        pm::SV3TrackPropertyHearthcastID, id)};
}

} // namespace songvaultd
