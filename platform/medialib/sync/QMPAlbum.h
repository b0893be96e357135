#pragma once

#include "platform/medialib/sync/QMPArtist.h"
#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// The album of a song.
class QMPAlbum : public platform::protobuf::PBMessage<QMPAlbum> {
public:
    PB_OBJECT(platform::protobuf::PBString, name, Name)
    PB_OBJECT(platform::protobuf::PBString, sortName, SortName)
    PB_SCALAR(int64_t, persistentId, PersistentId)
    PB_SCALAR(bool, compilation, Compilation)
    PB_SCALAR(int32_t, numDiscs, NumDiscs)
    PB_SCALAR(int32_t, numTracks, NumTracks)
    PB_OBJECT(platform::protobuf::PBString, cloudId, CloudId)
    PB_SCALAR(int32_t, userRating, UserRating)
    PB_MESSAGE(QMPArtist, artist, Artist)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
