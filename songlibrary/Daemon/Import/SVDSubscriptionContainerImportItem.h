#pragma once

#include "songlibrary/Daemon/Import/SVDQTAPContainerImportItem.h"

namespace songvaultd {

// A subscription playlist, found by its store cloud id or its cloud global id.
class SVDSubscriptionContainerImportItem : public SVDQTAPContainerImportItem {
public:
    using SVDQTAPContainerImportItem::SVDQTAPContainerImportItem;

    bool isValid() override;
    platform::medialib::SV3ImportValue
    getStringValue(platform::medialib::SVImportPropertyKey key) const override;
    int64_t getIntegerValue(platform::medialib::SVImportPropertyKey key) const override;
    std::string getDescription() const override;
    std::vector<platform::medialib::SV3PredicatePtr> getDeduplicationPredicates() const override;

    // The container checks and a store cloud id other than 1 (logged).
    static bool isValidCloudPlaylist(SVDQTAPContainerImportItem& item);
    // The store cloud id's predicate, then the cloud global id's when there is one.
    static std::vector<platform::medialib::SV3PredicatePtr>
    cloudPlaylistPredicates(const SVDQTAPContainerImportItem& item);
};

} // namespace songvaultd
