/*
 * Models what is specific to a song, keeping numbers and flags directly in the message and placing
 * album, artist, composer, genre and playback details in nested messages. The nested types are
 * separate classes, so a change to their fields does not alter this message's own numbering.
 */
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
class QMPSong : public platform::protobuf::PBMessage<QMPSong, platform::protobuf::PBHasBits<1>> {
public:
    // The numbers 9 to 13 are declared ahead of 1 to 8, and together they leave no gap, so the
    // next free number is 14.
    PB_BIT_MESSAGE(9, QMPAlbum, album, Album)
    PB_BIT_MESSAGE(10, QMPArtist, artist, Artist)
    PB_BIT_MESSAGE(11, QMPComposer, composer, Composer)
    PB_BIT_MESSAGE(12, QMPGenre, genre, Genre)
    PB_BIT_MESSAGE(13, QMPPlaybackInfo, playbackInfo, PlaybackInfo)
    PB_BIT_SCALAR(1, int32_t, discNumber, DiscNumber)
    PB_BIT_SCALAR(2, int32_t, trackNumber, TrackNumber)
    PB_BIT_SCALAR(3, bool, excludeFromShuffle, ExcludeFromShuffle)
    PB_BIT_SCALAR(4, int64_t, savantId, SavantId)
    PB_BIT_SCALAR(5, int32_t, audioFormat, AudioFormat)
    PB_BIT_SCALAR(6, bool, hasVideo, HasVideo)
    PB_BIT_SCALAR(7, int32_t, userRating, UserRating)
    PB_BIT_SCALAR(8, int32_t, lyricsChecksum, LyricsChecksum)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
