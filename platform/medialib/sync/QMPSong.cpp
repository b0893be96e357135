/*
 * Supplies the field table for a song, covering eight scalars and five nested messages.
 */
#include "platform/medialib/sync/QMPSong.h"

namespace platform::medialib {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

// Each entry joins three things: the protobuf type, a pointer to the member that holds the value,
// and the number with its name. The member pointer is checked at compile time, so renaming a field
// in the header breaks the build here, whereas a wrong number would still compile.
std::span<const PBField> QMPSong::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::Int32, &QMPSong::discNumber_>(1, "discNumber"),
        pbField<T::Int32, &QMPSong::trackNumber_>(2, "trackNumber"),
        pbField<T::Bool, &QMPSong::excludeFromShuffle_>(3, "excludeFromShuffle"),
        pbField<T::Int64, &QMPSong::savantId_>(4, "savantId"),
        pbField<T::Int32, &QMPSong::audioFormat_>(5, "audioFormat"),
        pbField<T::Bool, &QMPSong::hasVideo_>(6, "hasVideo"),
        pbField<T::Int32, &QMPSong::userRating_>(7, "userRating"),
        pbField<T::Int32, &QMPSong::lyricsChecksum_>(8, "lyricsChecksum"),
        pbField<T::Message, &QMPSong::album_>(9, "album"),
        pbField<T::Message, &QMPSong::artist_>(10, "artist"),
        pbField<T::Message, &QMPSong::composer_>(11, "composer"),
        pbField<T::Message, &QMPSong::genre_>(12, "genre"),
        pbField<T::Message, &QMPSong::playbackInfo_>(13, "playbackInfo"),
    };
    // Static storage keeps these entries alive for the callers that hold the span.
    return kFields;
}

} // namespace platform::medialib
