#pragma once

#include "platform/medialib/sync/QMPArtist.h"
#include "platform/medialib/sync/QMPSeries.h"
#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// The podcast episode part of a media item.
class QMPPodcast : public platform::protobuf::PBMessage<QMPPodcast> {
public:
    PB_OBJECT(platform::protobuf::PBString, externalGuid, ExternalGuid)
    PB_OBJECT(platform::protobuf::PBString, feedUrl, FeedUrl)
    PB_MESSAGE(QMPSeries, series, Series)
    PB_MESSAGE(QMPArtist, artist, Artist)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
