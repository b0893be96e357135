/*
 * Declares the artist message that QMPAlbum and QMPMovie nest as their own artist field, so a
 * field added here becomes part of both.
 */
#pragma once

#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// An artist of a media item or album.
class QMPArtist
    : public platform::protobuf::PBMessage<QMPArtist, platform::protobuf::PBHasBits<1>> {
public:
    // Numbers 1 to 4 match the entries of fieldTable(), which reaches the stored values as name_,
    // sortName_ and so on.
    PB_BIT_OBJECT(1, platform::protobuf::PBString, name, Name)
    PB_BIT_OBJECT(2, platform::protobuf::PBString, sortName, SortName)
    PB_BIT_SCALAR(3, int64_t, persistentId, PersistentId)
    PB_BIT_SCALAR(4, int64_t, storeId, StoreId)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
