/*
 * Adapts a playlist element to the import, with a completeness flag fixed at construction that
 * decides how hasValue answers. Validity and deduplication are delegated to the static helpers of
 * SVDSubscriptionContainerImportItem.
 */
#include "songlibrary/Daemon/Import/SVDPairwiseContainerImportItem.h"

#include "songlibrary/Daemon/Import/SVDSubscriptionContainerImportItem.h"

#include <algorithm>

namespace songvaultd {

namespace pm = platform::medialib;

namespace {

constexpr pm::SVImportPropertyKey kIncompleteKeys[] = {0xB000004, 0xB000006, 0xB00000B, 0xB00000C,
                                                       0xB00000D, 0xB00000F, 0xB000020, 0xB000029,
                                                       0xB00002A, 0xB00002B, 0xB000038};

} // namespace

SVDPairwiseContainerImportItem::SVDPairwiseContainerImportItem(Element element,
                                                               std::vector<int64_t> trackIds)
    : SVDQTAPContainerImportItem(std::move(element), std::move(trackIds)) {
    // Either key being nonzero makes the item incomplete: values 0 and 1 give false, 0 and 0 give
    // true.
    setIsCompleteItem(getIntegerValue(0xB000036) == 0 && getIntegerValue(0xB000037) == 0);
}

bool SVDPairwiseContainerImportItem::isValid() {
    return SVDSubscriptionContainerImportItem::isValidCloudPlaylist(*this);
}

bool SVDPairwiseContainerImportItem::hasValue(pm::SVImportPropertyKey key) const {
    if (isCompleteItem())
        return SVDQTAPContainerImportItem::hasValue(key);
    // For an incomplete item the list alone decides: a listed key counts as present even if the
    // element lacks it, and an unlisted key as absent even if the element carries it.
    return std::find(std::begin(kIncompleteKeys), std::end(kIncompleteKeys), key) !=
           std::end(kIncompleteKeys);
}

std::string SVDPairwiseContainerImportItem::getDescription() const {
    return describe("<SVDPairwiseContainerImportItem ", true) +
           (isCompleteItem() ? "" : ", isCompleteItem=false") + ">";
}

std::vector<pm::SV3PredicatePtr>
SVDPairwiseContainerImportItem::getDeduplicationPredicates() const {
    return SVDSubscriptionContainerImportItem::cloudPlaylistPredicates(*this);
}

} // namespace songvaultd
