/*
 * Maps the composer's members to protobuf fields, with the same four numbers, types and names as
 * QMPArtist.
 */
#include "platform/medialib/sync/QMPComposer.h"

namespace platform::medialib {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

// The likeness to QMPArtist's table is not shared code: each table points at members of its own
// class, so a change to one leaves the other as it was.
std::span<const PBField> QMPComposer::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::String, &QMPComposer::name_>(1, "name"),
        pbField<T::String, &QMPComposer::sortName_>(2, "sortName"),
        pbField<T::Int64, &QMPComposer::persistentId_>(3, "persistentId"),
        pbField<T::Int64, &QMPComposer::storeId_>(4, "storeId"),
    };
    return kFields;
}

} // namespace platform::medialib
