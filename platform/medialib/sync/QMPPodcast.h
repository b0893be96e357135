/*
 * Models the episode's own identifier and feed address as strings, and its series and artist as
 * nested messages that carry their own fields.
 */
#pragma once

#include "platform/medialib/sync/QMPArtist.h"
#include "platform/medialib/sync/QMPSeries.h"
#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// The podcast episode part of a media item.
class QMPPodcast
    : public platform::protobuf::PBMessage<QMPPodcast, platform::protobuf::PBHasBits<1>> {
public:
    // Nested messages come first here, while the numbers 1 to 4 match the entries in fieldTable().
    PB_BIT_MESSAGE(3, QMPSeries, series, Series)
    PB_BIT_MESSAGE(4, QMPArtist, artist, Artist)
    PB_BIT_OBJECT(1, platform::protobuf::PBString, externalGuid, ExternalGuid)
    PB_BIT_OBJECT(2, platform::protobuf::PBString, feedUrl, FeedUrl)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
