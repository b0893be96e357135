/*
 * Declares the album message, whose accessor macros provide the underscore members that
 * fieldTable() points to, with the artist held as a nested QMPArtist.
 */
#pragma once

#include "platform/medialib/sync/QMPArtist.h"
#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// The album of a song.
class QMPAlbum : public platform::protobuf::PBMessage<QMPAlbum, platform::protobuf::PBHasBits<1>> {
public:
    // The leading numbers equal the field numbers in QMPAlbum.cpp, so artist is 9 in both places
    // although it stands first here. The next new field would take 10 in both.
    PB_BIT_MESSAGE(9, QMPArtist, artist, Artist)
    PB_BIT_OBJECT(1, platform::protobuf::PBString, name, Name)
    PB_BIT_OBJECT(2, platform::protobuf::PBString, sortName, SortName)
    PB_BIT_SCALAR(3, int64_t, persistentId, PersistentId)
    PB_BIT_SCALAR(4, bool, compilation, Compilation)
    PB_BIT_SCALAR(5, int32_t, numDiscs, NumDiscs)
    PB_BIT_SCALAR(6, int32_t, numTracks, NumTracks)
    PB_BIT_OBJECT(7, platform::protobuf::PBString, cloudId, CloudId)
    PB_BIT_SCALAR(8, int32_t, userRating, UserRating)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
