#pragma once

#include "songlibrary/Daemon/Import/SVDQTAPImportItem.h"

namespace songvaultd {

// A track entry: payload values turned into library values (media-type bits, library dates,
// booleans, the location kind, content ratings).
class SVDQTAPTrackImportItem : public SVDQTAPImportItem {
public:
    using SVDQTAPImportItem::SVDQTAPImportItem;

    int64_t getIntegerValue(platform::medialib::SVImportPropertyKey key) const override;
    float getFloatValue(platform::medialib::SVImportPropertyKey key) const override;
    bool hasValue(platform::medialib::SVImportPropertyKey key) const override;

    // The library's media-type bits for a payload media kind.
    static uint32_t mediaTypeForQTAPMediaKind(uint32_t kind);
    // Unix seconds to library seconds; 0 stays 0.
    static int64_t libraryDate(int64_t unixSeconds);

protected:
    int64_t _getLocationKind() const;
    int64_t _getContentRatingRank() const;
};

} // namespace songvaultd
