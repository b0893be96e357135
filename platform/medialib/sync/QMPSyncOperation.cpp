/*
 * Supplies the field table for a sync operation, which is made of three nested messages and one
 * scalar.
 */
#include "platform/medialib/sync/QMPSyncOperation.h"

namespace platform::medialib {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

std::span<const PBField> QMPSyncOperation::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::Message, &QMPSyncOperation::starfoldId_>(1, "starfoldId"),
        pbField<T::Int32, &QMPSyncOperation::operationType_>(2, "operationType"),
        pbField<T::Message, &QMPSyncOperation::mediaItem_>(3, "mediaItem"),
        pbField<T::Message, &QMPSyncOperation::playlist_>(4, "playlist"),
    };
    // The entries are constants in static storage, so repeated calls return a view of the same
    // array.
    return kFields;
}

} // namespace platform::medialib
