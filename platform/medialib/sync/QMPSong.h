#pragma once

#include "platform/medialib/sync/QMPAlbum.h"
#include "platform/medialib/sync/QMPArtist.h"
#include "platform/medialib/sync/QMPComposer.h"
#include "platform/medialib/sync/QMPGenre.h"
#include "platform/medialib/sync/QMPPlaybackInfo.h"
#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// The song part of a media item.
class QMPSong : public platform::protobuf::PBMessage<QMPSong> {
public:
    PB_SCALAR(int32_t, discNumber, DiscNumber)
    PB_SCALAR(int32_t, trackNumber, TrackNumber)
    PB_SCALAR(bool, excludeFromShuffle, ExcludeFromShuffle)
    PB_SCALAR(int64_t, savantId, SavantId)
    PB_SCALAR(int32_t, audioFormat, AudioFormat)
    PB_SCALAR(bool, hasVideo, HasVideo)
    PB_SCALAR(int32_t, userRating, UserRating)
    PB_SCALAR(int32_t, lyricsChecksum, LyricsChecksum)
    PB_MESSAGE(QMPAlbum, album, Album)
    PB_MESSAGE(QMPArtist, artist, Artist)
    PB_MESSAGE(QMPComposer, composer, Composer)
    PB_MESSAGE(QMPGenre, genre, Genre)
    PB_MESSAGE(QMPPlaybackInfo, playbackInfo, PlaybackInfo)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
