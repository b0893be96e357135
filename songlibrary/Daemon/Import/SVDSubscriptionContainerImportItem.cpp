/*
 * Adapts a QTAP container element to a subscription playlist by overriding a few property keys and
 * adding to the base class's validity check and deduplication predicates. The two rules sit in
 * static functions that take the base type, so they can be applied to other QTAP containers as
 * well; the virtual methods merely forward to them.
 */
#include "songlibrary/Daemon/Import/SVDSubscriptionContainerImportItem.h"

#include "platform/medialib/SV3ComparisonPredicate.h"
#include "platform/medialib/SV3EntityProperties.h"
#include "platform/medialib/SVLog.h"
#include "songlibrary/Daemon/Import/SVDSubscriptionImportItem.h"

#include <chrono>

namespace songvaultd {

namespace pm = platform::medialib;

namespace {

constexpr int64_t kUnixSecondsOfLibraryEpoch = 978307200;

} // namespace

bool SVDSubscriptionContainerImportItem::isValidCloudPlaylist(SVDQTAPContainerImportItem& item) {
    // The call names the base class on purpose. A plain isValid() would dispatch back to the
    // override, which calls this function again without end.
    if (!item.SVDQTAPContainerImportItem::isValid())
        return false;
    const int64_t cloudId = item.SVDQTAPContainerImportItem::getIntegerValue(0xB000020);
    if (cloudId != 1)
        return true;
    pm::SVLogForCategory(pm::SVLogCategoryImport)
        .notice("ignoring container with cloud id %lld", (long long)cloudId);
    return false;
}

std::vector<pm::SV3PredicatePtr> SVDSubscriptionContainerImportItem::cloudPlaylistPredicates(
    const SVDQTAPContainerImportItem& item) {
    // Qualified for the same reason as in isValidCloudPlaylist: the virtual call would recurse
    // through getDeduplicationPredicates.
    auto predicates = item.SVDQTAPContainerImportItem::getDeduplicationPredicates();
    const std::string globalId = item.getStringValue(0xB000029).string;
    // An empty global id adds no predicate, since it would match rows by an empty value.
    if (!globalId.empty())
        predicates.push_back(pm::SV3ComparisonPredicate::predicateWithPropertyEqualToValue(
            pm::SV3ContainerPropertyCloudGlobalID, platform::Value(globalId)));
    return predicates;
}

bool SVDSubscriptionContainerImportItem::isValid() {
    return isValidCloudPlaylist(*this);
}

pm::SV3ImportValue
SVDSubscriptionContainerImportItem::getStringValue(pm::SVImportPropertyKey key) const {
    // Containers ask for artwork under their own key, but the lookup in the element is the one
    // used for tracks.
    if (key == 0xB00004A)
        return SVDSubscriptionImportItem::artworkCacheId(*this);
    return SVDQTAPContainerImportItem::getStringValue(key);
}

int64_t SVDSubscriptionContainerImportItem::getIntegerValue(pm::SVImportPropertyKey key) const {
    if (key != 0xB000032)
        return SVDQTAPContainerImportItem::getIntegerValue(key);
    // This key is answered from the clock, not the element, in whole seconds since the library
    // epoch: Unix time 978307260 gives 60. Two reads of the same item can therefore differ.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(now).count() -
           kUnixSecondsOfLibraryEpoch;
}

std::string SVDSubscriptionContainerImportItem::getDescription() const {
    return describe("<SVDSubscriptionContainerImportItem ", true) + ">";
}

std::vector<pm::SV3PredicatePtr>
SVDSubscriptionContainerImportItem::getDeduplicationPredicates() const {
    return cloudPlaylistPredicates(*this);
}

} // namespace songvaultd
