/*
 * Answers an import's questions about one store item from a map of properties keyed by number.
 * Strings, floats and data are looked up in the map through entry; integers also pass through
 * storeSourceInteger when the source is 6, which replaces some of them by computed values.
 * hasValue has to agree with those computed keys, so the two must be changed together. The
 * deduplication methods turn the ids into predicates and an order for finding an existing row.
 */
#include "songlibrary/Daemon/Import/SVDStoreImportItem.h"

#include "platform/dispatch/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/medialib/SV3ComparisonPredicate.h"
#include "platform/medialib/SV3EntityProperties.h"

#include <cmath>
#include <cstdio>

namespace songvaultd {

namespace pm = platform::medialib;

namespace {

constexpr int32_t kStoreSource = 6;

enum StoreKey : pm::SVImportPropertyKey {
    kDateCreated = 0x100001F,
    kDateModified = 0x200000B,
    kDownloadIdentifier = 0x5000003,
    kStoreItemID = 0x6000001,
    kCloudLibraryID = 0x6000009,
    kPurchased = 0x600000E,
    kExternalGUID = 0x600001A,
    kFeedURL = 0x600001B,
    kStoreXID = 0x600001D,
    kSubscriptionStoreItemID = 0x6000029,
    kPlaybackEndpointType = 0x600002A,
    kStoreAssetURL = 0x600002D,
    kCloudAssetAvailable = 0x6000030,
    kPlaybackEndpointFlag = 0x6000031,
    kItemPersistentID = 0xA00000E,
};

constexpr uint32_t kPurchasableMediaTypes = 0x40A;
constexpr int kSlotStoreItem = 5;
constexpr int kSlotSubscriptionStoreItem = 6;
constexpr int kEqualComparison = pm::SV3ComparisonEqual;

// Whole seconds since 2001-01-01 now.
int64_t libraryTimeNow() {
    const auto now = platform::Date::fromSystemClock(platform::Clock::wallNow());
    return static_cast<int64_t>(std::floor(now.secondsSinceReference()));
}

// A number counts when not 0, anything else when it is there.
bool counts(const platform::Value* value) {
    if (!value)
        return false;
    return !value->isNumber() || value->asInt() != 0;
}

} // namespace

SVDStoreImportItem::SVDStoreImportItem(Properties properties, int32_t source)
    : properties_(std::move(properties)), source_(source) {
    setIsCompleteItem(false);
}

SVDStoreImportItem::~SVDStoreImportItem() = default;

const platform::Value* SVDStoreImportItem::entry(pm::SVImportPropertyKey key) const {
    const auto found = properties_.find(key);
    return found == properties_.end() ? nullptr : &found->second;
}

// Reads the map without the source's adjustments. A missing or non-numeric value gives 0, so a
// caller that must tell absent from 0 uses entry.
int64_t SVDStoreImportItem::storedInteger(pm::SVImportPropertyKey key) const {
    const auto* value = entry(key);
    return value && value->isNumber() ? value->asInt() : 0;
}

// One way to identify or reach the item is enough: an id that is not 0, or a URL that is not
// empty.
bool SVDStoreImportItem::isValid() {
    return getIntegerValue(kStoreItemID) != 0 || getIntegerValue(kSubscriptionStoreItemID) != 0 ||
           !getStringValue(kFeedURL).string.empty() ||
           !getStringValue(kStoreAssetURL).string.empty();
}

pm::SV3ImportValue SVDStoreImportItem::getStringValue(pm::SVImportPropertyKey key) const {
    const auto* value = entry(key);
    if (value && value->isString())
        return {true, value->asString()};
    return SV3ImportItem::getStringValue(key);
}

int64_t SVDStoreImportItem::getIntegerValue(pm::SVImportPropertyKey key) const {
    const int64_t value = storedInteger(key);
    return source_ == kStoreSource ? storeSourceInteger(key, value) : value;
}

// Adjusts an integer for source 6. The calls back to getIntegerValue ask for keys that fall to the
// default case, so the recursion ends after one step.
int64_t SVDStoreImportItem::storeSourceInteger(pm::SVImportPropertyKey key, int64_t value) const {
    switch (key) {
    case kPlaybackEndpointType:
        // Purchase wins over subscription: with both set the result is 0, with a subscription id
        // alone it is 3. A stored value for this key is ignored.
        if (getIntegerValue(kPurchased) != 0)
            return 0;
        return getIntegerValue(kSubscriptionStoreItemID) != 0 ? 3 : 0;
    case kPlaybackEndpointFlag:
        return 1;
    case kDateCreated:
        // The stored date is given out just while pendingMatch_ is set; otherwise the answer is 0,
        // although hasValue still says true for it.
        return pendingMatch_ ? value : 0;
    case kDateModified:
        // The clock is read on each call, so two calls without a stored date can differ.
        return value != 0 ? value : libraryTimeNow();
    default:
        return value;
    }
}

float SVDStoreImportItem::getFloatValue(pm::SVImportPropertyKey key) const {
    const auto* value = entry(key);
    return value && value->isNumber() ? static_cast<float>(value->asDouble()) : 0.0f;
}

pm::SV3CPPDataRef SVDStoreImportItem::getDataValue(pm::SVImportPropertyKey key) const {
    const auto* value = entry(key);
    if (!value || !value->isData())
        return nullptr;
    return pm::SV3MakeCPPData(value->asData().data(), value->asData().size(), true);
}

bool SVDStoreImportItem::hasValue(pm::SVImportPropertyKey key) const {
    if (entry(key))
        return true;
    switch (key) {
    // For source 6 these are present even without an entry. kCloudAssetAvailable then reads as 0
    // and kPlaybackEndpointFlag as 1.
    case kCloudAssetAvailable:
    case kPlaybackEndpointFlag:
        return source_ == kStoreSource;
    case kPlaybackEndpointType:
        // With another source a purchased item reports the key as well, and getIntegerValue gives
        // 0 unless a number is stored.
        return source_ == kStoreSource || getIntegerValue(kPurchased) != 0;
    default:
        return SV3ImportItem::hasValue(key);
    }
}

std::string SVDStoreImportItem::getDescription() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return std::string("<SVDStoreImportItem ") + address +
           " item_pid=" + std::to_string(getIntegerValue(kItemPersistentID)) +
           ", storeId=" + std::to_string(getIntegerValue(kStoreItemID)) +
           ", longtaleId=" + std::to_string(getIntegerValue(kCloudLibraryID)) +
           ", subscriptionId=" + std::to_string(getIntegerValue(kSubscriptionStoreItemID)) + ">";
}

std::vector<int64_t> SVDStoreImportItem::getSourceIdentifiers(bool* fromSyncStream) const {
    // Slots 5 and 6 are filled and the other five stay 0; seven is the smallest size that holds
    // both.
    std::vector<int64_t> slots(7, 0);
    slots[kSlotStoreItem] = getIntegerValue(kStoreItemID);
    slots[kSlotSubscriptionStoreItem] = getIntegerValue(kSubscriptionStoreItemID);
    if (fromSyncStream)
        *fromSyncStream = false;
    return slots;
}

std::vector<pm::SV3PredicatePtr> SVDStoreImportItem::getDeduplicationPredicates() const {
    using P = pm::SV3ComparisonPredicate;
    std::vector<pm::SV3PredicatePtr> predicates;
    const auto add = [&](pm::SVImportPropertyKey key, const char* property) {
        // An id of 0 adds no predicate, which keeps an item without that id from matching rows
        // that hold 0.
        if (const auto* value = entry(key); counts(value))
            predicates.push_back(P::predicateWithPropertyEqualToValue(property, *value));
    };
    add(kItemPersistentID, pm::SV3EntityPropertyPersistentID);
    add(kDownloadIdentifier, pm::SV3TrackPropertyDownloadIdentifier);
    add(kCloudLibraryID, pm::SV3TrackPropertyStoreLongtaleID);
    add(kStoreXID, pm::SV3TrackPropertyStoreXID);
    add(kStoreItemID, pm::SV3TrackPropertyStoreItemID);
    // Without a store id of its own the item is also matched by its subscription id against the
    // store item id. Subscription id 42 alone gives two predicates with 42; with store id 7 as
    // well, 42 is matched against subscription ids and 7 against store ids.
    if (const auto* value = entry(kSubscriptionStoreItemID); counts(value)) {
        predicates.push_back(P::predicateWithPropertyEqualToValue(
            pm::SV3TrackPropertySubscriptionStoreItemID, *value));
        if (!counts(entry(kStoreItemID)))
            predicates.push_back(
                P::predicateWithPropertyEqualToValue(pm::SV3TrackPropertyStoreItemID, *value));
    }
    const auto* guid = entry(kExternalGUID);
    // The GUID is used just for podcasts, so other media types carrying one are not matched by it.
    if (guid && (storedInteger(pm::SVImportPropertyKeyMediaType) & pm::SV3MediaTypePodcast))
        predicates.push_back(P::predicateWithProperty(pm::SV3TrackPropertyPodcastExternalGUID,
                                                      *guid, kEqualComparison, true));
    return predicates;
}

std::vector<pm::SV3OrderingTerm> SVDStoreImportItem::getDeduplicationOrderingTerms() const {
    return {{pm::SV3TrackPropertyBaseLocationID, pm::SV3OrderingDirectionDescending}};
}

bool SVDStoreImportItem::canInsertIntoPurchasedPlaylist() const {
    // All four conditions must hold. The type needs one bit in common with 0x40A, so a purchased
    // item of media type 0x8 qualifies and one of 0x1 does not; an update or an item with
    // pendingMatch_ set is left out whatever its type.
    return getIntegerValue(kPurchased) != 0 &&
           (getIntegerValue(pm::SVImportPropertyKeyMediaType) & kPurchasableMediaTypes) != 0 &&
           !isUpdate() && !pendingMatch_;
}

} // namespace songvaultd
