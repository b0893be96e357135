/*
 * Adapts one track element to the import by overriding a few property keys and leaving the rest to
 * SVDQTAPTrackImportItem. Some answers are derived from other keys or from child elements instead
 * of being read directly. The ids read through getIntegerValue also feed the description, the
 * source identifiers and the predicates that look for an existing track.
 */
#include "songlibrary/Daemon/Import/SVDPairwiseImportItem.h"

#include "platform/medialib/SV3AllCompoundPredicate.h"
#include "platform/medialib/SV3ComparisonPredicate.h"
#include "platform/medialib/SV3EntityProperties.h"
#include "platform/medialib/SV3ImportConversions.h"

#include <sstream>

namespace songvaultd {

namespace pm = platform::medialib;

namespace {

pm::SV3PredicatePtr equalTo(const char* property, int64_t value) {
    return pm::SV3ComparisonPredicate::predicateWithPropertyEqualToInt64(property, value);
}

pm::SV3PredicatePtr allOf(std::vector<pm::SV3PredicatePtr> predicates) {
    return pm::SV3AllCompoundPredicate::predicateMatchingPredicates(std::move(predicates));
}

} // namespace

bool SVDPairwiseImportItem::isValid() {
    // One shared bit with the mask 0xE08 (0x800, 0x400, 0x200 or 0x8) is enough: media type 0x208
    // passes, 0x1 does not.
    return (getIntegerValue(pm::SVImportPropertyKeyMediaType) & 0xE08) != 0;
}

pm::SV3ImportValue SVDPairwiseImportItem::getStringValue(pm::SVImportPropertyKey key) const {
    if (key != 0x600000A)
        return SVDQTAPTrackImportItem::getStringValue(key);
    // With "mavl" zero or absent the answer is an empty string still flagged true, so it differs
    // from a default SV3ImportValue.
    if (childInteger(pm::SV3FourCharCode("mavl")) == 0)
        return {true, ""};
    auto found = child(pm::SV3FourCharCode("aeRp"));
    // The two codes differ only in the case of the last letter; "aeRp" wins when both exist.
    if (!found)
        found = child(pm::SV3FourCharCode("aeRP"));
    return {true, found ? found->stringValue() : std::string()};
}

int64_t SVDPairwiseImportItem::getIntegerValue(pm::SVImportPropertyKey key) const {
    switch (key) {
    case 0x6000031:
        // The nested call uses another key, which falls to the default branch, so the recursion
        // ends after one step.
        return getIntegerValue(0x600002A) == 3 ? 1 : 0;
    case 0x6000033:
        // The child's sense is inverted: a nonzero "ajpo" gives 0, and zero gives 1.
        return childInteger(pm::SV3FourCharCode("ajpo")) != 0 ? 0 : 1;
    default:
        return SVDQTAPTrackImportItem::getIntegerValue(key);
    }
}

bool SVDPairwiseImportItem::hasValue(pm::SVImportPropertyKey key) const {
    // This key is computed from another one, so it is reported present whatever the base class
    // says.
    return key == 0x6000031 || SVDQTAPTrackImportItem::hasValue(key);
}

std::string SVDPairwiseImportItem::getDescription() const {
    std::ostringstream out;
    out << "<SVDPairwiseImportItem " << static_cast<const void*>(this)
        << " longtaleId=" << getIntegerValue(0x6000009)
        << ", storeId=" << getIntegerValue(0x6000001)
        << ", subscriptionId=" << getIntegerValue(0x6000029) << ">";
    return out.str();
}

std::vector<int64_t> SVDPairwiseImportItem::getSourceIdentifiers(bool* fromSyncStream) const {
    if (fromSyncStream)
        *fromSyncStream = false;
    // The position carries the meaning: the id goes in the third of seven slots and the others
    // stay 0.
    return {0, 0, getIntegerValue(0x6000009), 0, 0, 0, 0};
}

// Builds one predicate for each way an existing track may match, skipping ids that are 0. Except
// for the match on the cloud id itself, each requires the stored cloud id to be 0, so a track
// already tied to another cloud id is not taken over.
std::vector<pm::SV3PredicatePtr> SVDPairwiseImportItem::getDeduplicationPredicates() const {
    const int64_t s = getIntegerValue(0x6000009);
    const int64_t t = getIntegerValue(0x6000001);
    const int64_t u = getIntegerValue(0x6000029);
    const int64_t y = getIntegerValue(0x600000C);
    const int64_t f = getIntegerValue(0x6000012);
    const int64_t a = getIntegerValue(0x6000010);
    std::vector<pm::SV3PredicatePtr> out;
    if (s != 0)
        out.push_back(equalTo(pm::SV3TrackPropertyStoreLongtaleID, s));
    if (y != 0)
        out.push_back(allOf({equalTo(pm::SV3TrackPropertySyncID, y),
                             equalTo(pm::SV3TrackPropertyStoreLongtaleID, 0)}));
    if (t != 0) {
        // A nonzero f narrows the store id match to account a; otherwise the store id is enough.
        if (f != 0)
            out.push_back(allOf({equalTo(pm::SV3TrackPropertyStoreAccountID, a),
                                 equalTo(pm::SV3TrackPropertyStoreItemID, t),
                                 equalTo(pm::SV3TrackPropertyStoreLongtaleID, 0)}));
        else
            out.push_back(allOf({equalTo(pm::SV3TrackPropertyStoreItemID, t),
                                 equalTo(pm::SV3TrackPropertyStoreLongtaleID, 0)}));
        out.push_back(allOf({equalTo(pm::SV3TrackPropertySubscriptionStoreItemID, t),
                             equalTo(pm::SV3TrackPropertyStoreItemID, 0),
                             equalTo(pm::SV3TrackPropertyStoreLongtaleID, 0)}));
    }
    if (u != 0) {
        out.push_back(allOf({equalTo(pm::SV3TrackPropertySubscriptionStoreItemID, u),
                             equalTo(pm::SV3TrackPropertyStoreLongtaleID, 0)}));
        // The subscription id is tried as a store id only when the item has no store id of its
        // own. With t=0 and u=9 this block adds two predicates; with t=5 and u=9 it adds one.
        if (t == 0)
            out.push_back(allOf({equalTo(pm::SV3TrackPropertyStoreItemID, u),
                                 equalTo(pm::SV3TrackPropertyStoreLongtaleID, 0)}));
    }
    return out;
}

} // namespace songvaultd
