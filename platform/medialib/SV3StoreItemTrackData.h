#pragma once

#include "platform/medialib/SV3StoreItemData.h"

#include <memory>

namespace platform::medialib {

// Store tracks, parsed from the store format (SV3StoreItemData).
class SV3StoreItemTrackData {
public:
    // None for data that is not in the store format.
    static std::shared_ptr<SV3StoreItemTrackData> initWithTrackData(std::span<const uint8_t> data);

    size_t trackCount() const { return items_.size(); }
    const std::vector<SV3StoreItemProperties>& parsedStoreItemsImportProperties() const {
        return items_;
    }

    explicit SV3StoreItemTrackData(std::vector<SV3StoreItemProperties> items)
        : items_(std::move(items)) {}

private:
    std::vector<SV3StoreItemProperties> items_;
};

} // namespace platform::medialib
