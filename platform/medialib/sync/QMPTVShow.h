/*
 * Models the details specific to a TV episode, with QMPSeries and QMPArtist nested as messages of
 * their own.
 */
#pragma once

#include "platform/medialib/sync/QMPArtist.h"
#include "platform/medialib/sync/QMPSeries.h"
#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// The TV episode part of a media item.
class QMPTVShow
    : public platform::protobuf::PBMessage<QMPTVShow, platform::protobuf::PBHasBits<1>> {
public:
    // Fields 5 and 6 are listed before 1 to 4; the position in the class does not affect the
    // numbers used in fieldTable().
    PB_BIT_MESSAGE(5, QMPSeries, series, Series)
    PB_BIT_MESSAGE(6, QMPArtist, artist, Artist)
    PB_BIT_OBJECT(1, platform::protobuf::PBString, episodeId, EpisodeId)
    PB_BIT_OBJECT(2, platform::protobuf::PBString, episodeSortId, EpisodeSortId)
    PB_BIT_SCALAR(3, int32_t, seasonNumber, SeasonNumber)
    PB_BIT_OBJECT(4, platform::protobuf::PBString, networkName, NetworkName)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
