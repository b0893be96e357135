/*
 * Adapts a QTAP track element to a subscription track: it limits the media types, answers two
 * property keys itself and leaves the rest to the base class. Three ids, under keys 0x6000009,
 * 0x6000001 and 0x6000029, drive the description, the source identifiers and the predicates that
 * find an existing row. In all of them 0 means that the id is absent.
 */
#include "songlibrary/Daemon/Import/SVDSubscriptionImportItem.h"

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

// Works on the base item type so that containers can share it. An item without an element, or with
// neither child, gives an empty string that is still flagged as a value.
pm::SV3ImportValue SVDSubscriptionImportItem::artworkCacheId(const SVDQTAPImportItem& item) {
    auto found = item.element() ? item.element()->childElementWithCode(pm::SV3FourCharCode("aeCa"))
                                : nullptr;
    if (!found && item.element())
        found = item.element()->childElementWithCode(pm::SV3FourCharCode("aeCT"));
    return {true, found ? found->stringValue() : std::string()};
}

bool SVDSubscriptionImportItem::isValid() {
    // One of the two bits is enough: a media type of 0x8 or 0x400 passes, 0x2 does not.
    return (getIntegerValue(pm::SVImportPropertyKeyMediaType) & 0x408) != 0;
}

pm::SV3ImportValue SVDSubscriptionImportItem::getStringValue(pm::SVImportPropertyKey key) const {
    if (key == 0xA000017)
        return artworkCacheId(*this);
    return SVDQTAPTrackImportItem::getStringValue(key);
}

int64_t SVDSubscriptionImportItem::getIntegerValue(pm::SVImportPropertyKey key) const {
    // Fixed for every subscription track, whatever the element says.
    if (key == 0x6000031)
        return 1;
    return SVDQTAPTrackImportItem::getIntegerValue(key);
}

std::string SVDSubscriptionImportItem::getDescription() const {
    std::ostringstream out;
    out << "<SVDSubscriptionImportItem " << static_cast<const void*>(this)
        << " longtaleId=" << getIntegerValue(0x6000009)
        << ", storeId=" << getIntegerValue(0x6000001)
        << ", subscriptionId=" << getIntegerValue(0x6000029) << ">";
    return out.str();
}

std::vector<int64_t> SVDSubscriptionImportItem::getSourceIdentifiers(bool* fromSyncStream) const {
    // The caller may pass null when it does not need the flag.
    if (fromSyncStream)
        *fromSyncStream = false;
    // The position tells which id is which, so the unused places must stay as zeros.
    return {0,
            0,
            getIntegerValue(0x6000009),
            0,
            0,
            getIntegerValue(0x6000001),
            getIntegerValue(0x6000029)};
}

// Builds the alternatives by which an existing row may match, starting with the 0x6000009 id; with
// all three ids at 0 the list is empty.
std::vector<pm::SV3PredicatePtr> SVDSubscriptionImportItem::getDeduplicationPredicates() const {
    const int64_t s = getIntegerValue(0x6000009);
    const int64_t t = getIntegerValue(0x6000001);
    const int64_t u = getIntegerValue(0x6000029);
    std::vector<pm::SV3PredicatePtr> out;
    if (s != 0)
        out.push_back(equalTo(pm::SV3TrackPropertyStoreLongtaleID, s));
    // When the item has a longtale id, a match by store id is confined to rows without one, so a
    // row carrying a different longtale id is not taken. With s=7 and t=5, a row with store id 5
    // and longtale id 8 does not match.
    if (t != 0 && s != 0) {
        out.push_back(allOf({equalTo(pm::SV3TrackPropertyStoreItemID, t),
                             equalTo(pm::SV3TrackPropertyStoreLongtaleID, 0)}));
        out.push_back(allOf({equalTo(pm::SV3TrackPropertySubscriptionStoreItemID, t),
                             equalTo(pm::SV3TrackPropertyStoreItemID, 0),
                             equalTo(pm::SV3TrackPropertyStoreLongtaleID, 0)}));
    } else if (t != 0) {
        out.push_back(equalTo(pm::SV3TrackPropertyStoreItemID, t));
        out.push_back(allOf({equalTo(pm::SV3TrackPropertySubscriptionStoreItemID, t),
                             equalTo(pm::SV3TrackPropertyStoreItemID, 0)}));
    }
    if (u != 0 && s != 0) {
        out.push_back(allOf({equalTo(pm::SV3TrackPropertySubscriptionStoreItemID, u),
                             equalTo(pm::SV3TrackPropertyStoreLongtaleID, 0)}));
        // The subscription id is also tried as a store id, but only if the item has no store id of
        // its own. With s=7, t=0 and u=9 the list has three entries: longtale 7, subscription 9
        // without longtale, and store 9 without longtale.
        if (t == 0)
            out.push_back(allOf({equalTo(pm::SV3TrackPropertyStoreItemID, u),
                                 equalTo(pm::SV3TrackPropertyStoreLongtaleID, 0)}));
    } else if (u != 0) {
        out.push_back(equalTo(pm::SV3TrackPropertySubscriptionStoreItemID, u));
        if (t == 0)
            out.push_back(equalTo(pm::SV3TrackPropertyStoreItemID, u));
    }
    return out;
}

} // namespace songvaultd
