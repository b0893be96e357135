#pragma once

#include "songlibrary/Daemon/Import/SVDSetCloudIDImportItem.h"

#include <optional>
#include <string>

namespace songvaultd {

// A track's cloud-library id (key 0x6000009), the track named by its persistent id in
// hexadecimal text. Only the track's store row is written.
class SVDSetCloudIDTrackImportItem : public SVDSetCloudIDImportItem {
public:
    explicit SVDSetCloudIDTrackImportItem(platform::Dictionary mapping);
    ~SVDSetCloudIDTrackImportItem() override;

    int64_t getIntegerValue(platform::medialib::SVImportPropertyKey key) const override;
    bool hasValue(platform::medialib::SVImportPropertyKey key) const override;
    std::string getDescription() const override;
    std::vector<platform::medialib::SV3PredicatePtr> getDeduplicationPredicates() const override;
    bool onlyRequiresItemStoreDataSource() const override { return true; }

    // Leading blanks, an optional "0x" and hexadecimal digits, as many as fit in 64 bits
    // (more saturate); none without a digit.
    static std::optional<uint64_t> scanHex(const std::string& text);
};

} // namespace songvaultd
