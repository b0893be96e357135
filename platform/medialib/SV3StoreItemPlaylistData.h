#pragma once

#include "platform/medialib/SV3StoreItemData.h"

#include <memory>

namespace platform::medialib {

// Store playlists, their members under key 0xD000001, parsed from the store format
// (SV3StoreItemData).
class SV3StoreItemPlaylistData {
public:
    // None for data that is not in the store format.
    static std::shared_ptr<SV3StoreItemPlaylistData>
    initWithPlaylistsData(std::span<const uint8_t> data);

    size_t playlistCount() const { return items_.size(); }
    const std::vector<SV3StoreItemProperties>& parsedStorePlaylistsImportProperties() const {
        return items_;
    }

    explicit SV3StoreItemPlaylistData(std::vector<SV3StoreItemProperties> items)
        : items_(std::move(items)) {}

private:
    std::vector<SV3StoreItemProperties> items_;
};

} // namespace platform::medialib
