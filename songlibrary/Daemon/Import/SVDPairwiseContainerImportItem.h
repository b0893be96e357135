#pragma once

#include "songlibrary/Daemon/Import/SVDQTAPContainerImportItem.h"

namespace songvaultd {

// A matched cloud-library playlist. Subscribed and curator playlists (kinds 7 and 8) come
// incomplete: they carry only their cloud keys and leave the rest of the playlist alone.
class SVDPairwiseContainerImportItem : public SVDQTAPContainerImportItem {
public:
    SVDPairwiseContainerImportItem(Element element, std::vector<int64_t> trackIds);

    bool isValid() override;
    bool hasValue(platform::medialib::SVImportPropertyKey key) const override;
    std::string getDescription() const override;
    std::vector<platform::medialib::SV3PredicatePtr> getDeduplicationPredicates() const override;
};

} // namespace songvaultd
