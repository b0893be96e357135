#pragma once

#include "songlibrary/Daemon/Import/SVDQTAPTrackImportItem.h"

namespace songvaultd {

// A Hearthcast library track, found again by its Hearthcast id.
class SVDHearthcastTrackImportItem : public SVDQTAPTrackImportItem {
public:
    using SVDQTAPTrackImportItem::SVDQTAPTrackImportItem;

    bool isValid() override;
    platform::medialib::SV3ImportValue
    getStringValue(platform::medialib::SVImportPropertyKey key) const override;
    std::string getDescription() const override;
    std::vector<platform::medialib::SV3PredicatePtr> getDeduplicationPredicates() const override;
};

} // namespace songvaultd
