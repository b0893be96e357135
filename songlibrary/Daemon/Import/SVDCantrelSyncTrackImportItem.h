#pragma once

#include "songlibrary/Daemon/Import/SVDCantrelSyncImportItem.h"

#include <optional>

namespace songvaultd {

// A track operation of a desktop sync, answered from its sub-dictionaries ("item",
// "item_stats", "avformat_info", "video_info", "rental_info", "store_info", "podcast_info",
// "location") by the key table. Only an insert is a complete item. A track the library holds
// from another source is found again only while it has no sync id.
class SVDCantrelSyncTrackImportItem : public SVDCantrelSyncImportItem {
public:
    explicit SVDCantrelSyncTrackImportItem(platform::Dictionary operation);
    ~SVDCantrelSyncTrackImportItem() override;
    // The parts point into the item's own operation.
    SVDCantrelSyncTrackImportItem(const SVDCantrelSyncTrackImportItem&) = delete;
    SVDCantrelSyncTrackImportItem& operator=(const SVDCantrelSyncTrackImportItem&) = delete;

    std::string getDescription() const override;
    std::vector<platform::medialib::SV3PredicatePtr> getDeduplicationPredicates() const override;
    platform::Value foundationValue(platform::medialib::SVImportPropertyKey key) const override;

    int64_t storeItemID() const { return storeItemID_; }

    // The sub-dictionaries, "location" and "item"'s "lyrics" last.
    enum class Part { Item, Stats, AVFormat, Video, Rental, Store, Podcast, Location, Lyrics };

private:
    // The sub-dictionary's entry; null when either is missing (a sub-dictionary of another
    // type counts as missing).
    const platform::Value& entry(Part part, const char* name) const;
    const platform::Dictionary* dictionary(Part part) const;
    std::optional<platform::Value> ruleValue(platform::medialib::SVImportPropertyKey key) const;
    platform::Value mediaType() const;
    platform::Value dateValue(Part part, const char* name) const;
    bool groupingIsExplicit() const;

    // Within the operation, which never changes: read in place, not copied for each item.
    const platform::Dictionary* parts_[9] = {};
    int64_t storeItemID_ = 0;
};

} // namespace songvaultd
