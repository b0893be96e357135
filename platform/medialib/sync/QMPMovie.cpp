/*
 * Maps the movie's members to protobuf fields 1 to 18: video and track settings, rental times,
 * chapter data and a nested artist.
 */
#include "platform/medialib/sync/QMPMovie.h"

namespace platform::medialib {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

// In the protobuf format a field's key is its number times 8 plus a wire type. For artist, 18 with
// the length-delimited type 2 gives 146, encoded as the two bytes 92 01; numbers up to 15 need one
// byte.
std::span<const PBField> QMPMovie::fieldTable() {
    // flattenedChapterData is the one Bytes entry, matching PBBytes in the header. Strings and
    // bytes look alike in encoded data, so the type named here is what tells them apart.
    static constexpr PBField kFields[] = {
        pbField<T::Int32, &QMPMovie::videoQuality_>(1, "videoQuality"),
        pbField<T::Bool, &QMPMovie::rental_>(2, "rental"),
        pbField<T::Bool, &QMPMovie::hasChapterData_>(3, "hasChapterData"),
        pbField<T::String, &QMPMovie::extendedContentName_>(4, "extendedContentName"),
        pbField<T::String, &QMPMovie::movieInfo_>(5, "movieInfo"),
        pbField<T::Bool, &QMPMovie::hasAlternateAudio_>(6, "hasAlternateAudio"),
        pbField<T::Bool, &QMPMovie::hasSubtitles_>(7, "hasSubtitles"),
        pbField<T::Int32, &QMPMovie::audioLanguage_>(8, "audioLanguage"),
        pbField<T::Int32, &QMPMovie::audioTrackIndex_>(9, "audioTrackIndex"),
        pbField<T::Int32, &QMPMovie::audioTrackId_>(10, "audioTrackId"),
        pbField<T::Int32, &QMPMovie::subtitleLanguage_>(11, "subtitleLanguage"),
        pbField<T::Int32, &QMPMovie::subtitleTrackIndex_>(12, "subtitleTrackIndex"),
        pbField<T::Int64, &QMPMovie::rentalDuration_>(13, "rentalDuration"),
        pbField<T::Int64, &QMPMovie::rentalPlaybackDuration_>(14, "rentalPlaybackDuration"),
        pbField<T::Int64, &QMPMovie::rentalPlaybackStartedDateTime_>(
            15, "rentalPlaybackStartedDateTime"),
        pbField<T::Int64, &QMPMovie::rentalStartedDateTime_>(16, "rentalStartedDateTime"),
        pbField<T::Bytes, &QMPMovie::flattenedChapterData_>(17, "flattenedChapterData"),
        pbField<T::Message, &QMPMovie::artist_>(18, "artist"),
    };
    // The span covers the whole array and takes its length from it, so an added entry needs no
    // count to be updated.
    return kFields;
}

} // namespace platform::medialib
