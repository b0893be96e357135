#pragma once

#include "platform/medialib/sync/QMPArtist.h"
#include "platform/medialib/sync/QMPSeries.h"
#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// The TV episode part of a media item.
class QMPTVShow : public platform::protobuf::PBMessage<QMPTVShow> {
public:
    PB_OBJECT(platform::protobuf::PBString, episodeId, EpisodeId)
    PB_OBJECT(platform::protobuf::PBString, episodeSortId, EpisodeSortId)
    PB_SCALAR(int32_t, seasonNumber, SeasonNumber)
    PB_OBJECT(platform::protobuf::PBString, networkName, NetworkName)
    PB_MESSAGE(QMPSeries, series, Series)
    PB_MESSAGE(QMPArtist, artist, Artist)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
