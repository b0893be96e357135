#pragma once

#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// An artist of a media item or album.
class QMPArtist : public platform::protobuf::PBMessage<QMPArtist> {
public:
    PB_OBJECT(platform::protobuf::PBString, name, Name)
    PB_OBJECT(platform::protobuf::PBString, sortName, SortName)
    PB_SCALAR(int64_t, persistentId, PersistentId)
    PB_SCALAR(int64_t, storeId, StoreId)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
