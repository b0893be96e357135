/*
 * Declares the playlist item whose key lookups go before those of SVDQTAPContainerImportItem and
 * which is built with the ID of the base playlist.
 */
#pragma once

#include "songlibrary/Daemon/Import/SVDQTAPContainerImportItem.h"

namespace songvaultd {

// A Hearthcast library playlist; the base playlist of the library is hidden.
class SVDHearthcastContainerImportItem : public SVDQTAPContainerImportItem {
public:
    SVDHearthcastContainerImportItem(Element element, std::vector<int64_t> trackIds,
                                     int64_t basePlaylistId);

    bool isValid() override { return true; }
    int64_t getIntegerValue(platform::medialib::SVImportPropertyKey key) const override;
    platform::medialib::SV3CPPDataRef
    getDataValue(platform::medialib::SVImportPropertyKey key) const override;
    bool hasValue(platform::medialib::SVImportPropertyKey key) const override;

private:
    // Compared with this playlist's own persistent ID when key 0xB000013 is asked for.
    int64_t basePlaylistId_;
    const uint8_t zeroByte_ = 0;
};

} // namespace songvaultd
