#pragma once

#include "songlibrary/Daemon/Import/SVDSetCloudIDImportItem.h"

namespace songvaultd {

// A playlist's store cloud id (key 0xB000020), the playlist named by its persistent id as a
// number.
class SVDSetCloudIDContainerImportItem : public SVDSetCloudIDImportItem {
public:
    explicit SVDSetCloudIDContainerImportItem(platform::Dictionary mapping);
    ~SVDSetCloudIDContainerImportItem() override;

    int64_t getIntegerValue(platform::medialib::SVImportPropertyKey key) const override;
    bool hasValue(platform::medialib::SVImportPropertyKey key) const override;
    std::string getDescription() const override;
    std::vector<platform::medialib::SV3PredicatePtr> getDeduplicationPredicates() const override;
};

} // namespace songvaultd
