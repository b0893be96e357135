#include "platform/media/MVMetadataItemFilter.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace platform::media {

namespace {

// Location items come under several keys ("location", "location-eng", a reverse-DNS key
// ending in ".location.ISO6709"): any key naming a location counts.
bool isLocation(const std::string& key) {
    std::string lower(key);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower.find("location") != std::string::npos ||
           lower.find("\xa9xyz") != std::string::npos;
}

} // namespace

MVMetadataItemFilter MVMetadataItemFilter::metadataItemFilterForSharing() {
    return {};
}

std::vector<MVMetadataItem>
MVMetadataItemFilter::filteredItems(const std::vector<MVMetadataItem>& items) const {
    std::vector<MVMetadataItem> kept;
    for (const auto& item : items)
        if (!isLocation(item.key))
            kept.push_back(item);
    return kept;
}

} // namespace platform::media
