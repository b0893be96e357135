#pragma once

#include "platform/media/MVTypes.h"

#include <vector>

namespace platform::media {

// Which of a movie's items travel with an exported copy.
class MVMetadataItemFilter {
public:
    // Drops what says where the movie was made, the only filter the system has.
    static MVMetadataItemFilter metadataItemFilterForSharing();

    std::vector<MVMetadataItem> filteredItems(const std::vector<MVMetadataItem>& items) const;

private:
    MVMetadataItemFilter() = default;
};

} // namespace platform::media
