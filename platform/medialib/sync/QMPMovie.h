#pragma once

#include "platform/medialib/sync/QMPArtist.h"
#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// The movie part of a media item.
class QMPMovie : public platform::protobuf::PBMessage<QMPMovie> {
public:
    PB_SCALAR(int32_t, videoQuality, VideoQuality)
    PB_SCALAR(bool, rental, Rental)
    PB_SCALAR(bool, hasChapterData, HasChapterData)
    PB_OBJECT(platform::protobuf::PBString, extendedContentName, ExtendedContentName)
    PB_OBJECT(platform::protobuf::PBString, movieInfo, MovieInfo)
    PB_SCALAR(bool, hasAlternateAudio, HasAlternateAudio)
    PB_SCALAR(bool, hasSubtitles, HasSubtitles)
    PB_SCALAR(int32_t, audioLanguage, AudioLanguage)
    PB_SCALAR(int32_t, audioTrackIndex, AudioTrackIndex)
    PB_SCALAR(int32_t, audioTrackId, AudioTrackId)
    PB_SCALAR(int32_t, subtitleLanguage, SubtitleLanguage)
    PB_SCALAR(int32_t, subtitleTrackIndex, SubtitleTrackIndex)
    PB_SCALAR(int64_t, rentalDuration, RentalDuration)
    PB_SCALAR(int64_t, rentalPlaybackDuration, RentalPlaybackDuration)
    PB_SCALAR(int64_t, rentalPlaybackStartedDateTime, RentalPlaybackStartedDateTime)
    PB_SCALAR(int64_t, rentalStartedDateTime, RentalStartedDateTime)
    PB_OBJECT(platform::protobuf::PBBytes, flattenedChapterData, FlattenedChapterData)
    PB_MESSAGE(QMPArtist, artist, Artist)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
