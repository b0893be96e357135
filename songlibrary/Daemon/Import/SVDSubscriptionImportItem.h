#pragma once

#include "songlibrary/Daemon/Import/SVDQTAPTrackImportItem.h"

namespace songvaultd {

// A subscription track (songs and music videos), found by its cloud-library, store or
// subscription store id.
class SVDSubscriptionImportItem : public SVDQTAPTrackImportItem {
public:
    using SVDQTAPTrackImportItem::SVDQTAPTrackImportItem;

    bool isValid() override;
    platform::medialib::SV3ImportValue
    getStringValue(platform::medialib::SVImportPropertyKey key) const override;
    int64_t getIntegerValue(platform::medialib::SVImportPropertyKey key) const override;
    std::string getDescription() const override;
    std::vector<int64_t> getSourceIdentifiers(bool* fromSyncStream) const override;
    std::vector<platform::medialib::SV3PredicatePtr> getDeduplicationPredicates() const override;

    // 'aeCa', else 'aeCT', else empty; always a value.
    static platform::medialib::SV3ImportValue artworkCacheId(const SVDQTAPImportItem& item);
};

} // namespace songvaultd
