/*
 * Declares the part of a media item that only movies have, which QMPMediaItem nests as its movie
 * field. The artist is a nested message of the same type that QMPAlbum uses.
 */
#pragma once

#include "platform/medialib/sync/QMPArtist.h"
#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// The movie part of a media item.
class QMPMovie : public platform::protobuf::PBMessage<QMPMovie, platform::protobuf::PBHasBits<1>> {
public:
    // artist has the highest number, 18, although it is declared first, so a new field would take
    // 19 here and in QMPMovie.cpp. hasChapterData, hasAlternateAudio and hasSubtitles are stored
    // bools with numbers of their own; hasChapterData is set apart from flattenedChapterData, and
    // neither declaration keeps the two in step.
    PB_BIT_MESSAGE(18, QMPArtist, artist, Artist)
    PB_BIT_SCALAR(1, int32_t, videoQuality, VideoQuality)
    PB_BIT_SCALAR(2, bool, rental, Rental)
    PB_BIT_SCALAR(3, bool, hasChapterData, HasChapterData)
    PB_BIT_OBJECT(4, platform::protobuf::PBString, extendedContentName, ExtendedContentName)
    PB_BIT_OBJECT(5, platform::protobuf::PBString, movieInfo, MovieInfo)
    PB_BIT_SCALAR(6, bool, hasAlternateAudio, HasAlternateAudio)
    PB_BIT_SCALAR(7, bool, hasSubtitles, HasSubtitles)
    PB_BIT_SCALAR(8, int32_t, audioLanguage, AudioLanguage)
    PB_BIT_SCALAR(9, int32_t, audioTrackIndex, AudioTrackIndex)
    PB_BIT_SCALAR(10, int32_t, audioTrackId, AudioTrackId)
    PB_BIT_SCALAR(11, int32_t, subtitleLanguage, SubtitleLanguage)
    PB_BIT_SCALAR(12, int32_t, subtitleTrackIndex, SubtitleTrackIndex)
    PB_BIT_SCALAR(13, int64_t, rentalDuration, RentalDuration)
    PB_BIT_SCALAR(14, int64_t, rentalPlaybackDuration, RentalPlaybackDuration)
    PB_BIT_SCALAR(15, int64_t, rentalPlaybackStartedDateTime, RentalPlaybackStartedDateTime)
    PB_BIT_SCALAR(16, int64_t, rentalStartedDateTime, RentalStartedDateTime)
    PB_BIT_OBJECT(17, platform::protobuf::PBBytes, flattenedChapterData, FlattenedChapterData)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
