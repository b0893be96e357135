#include "platform/medialib/SV3StoreItemTrackData.h"

namespace platform::medialib {

std::shared_ptr<SV3StoreItemTrackData>
SV3StoreItemTrackData::initWithTrackData(std::span<const uint8_t> data) {
    auto items = SV3StoreItemData::readItems(data);
    if (!items)
        return nullptr;
    return std::make_shared<SV3StoreItemTrackData>(std::move(*items));
}

} // namespace platform::medialib
