#include "platform/medialib/SV3StoreItemPlaylistData.h"

namespace platform::medialib {

std::shared_ptr<SV3StoreItemPlaylistData>
SV3StoreItemPlaylistData::initWithPlaylistsData(std::span<const uint8_t> data) {
    auto items = SV3StoreItemData::readItems(data);
    if (!items)
        return nullptr;
    return std::make_shared<SV3StoreItemPlaylistData>(std::move(*items));
}

} // namespace platform::medialib
