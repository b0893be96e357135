/*
 * Lists the artist's two strings and two 64-bit ids with their protobuf field numbers.
 */
#include "platform/medialib/sync/QMPArtist.h"

namespace platform::medialib {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

std::span<const PBField> QMPArtist::fieldTable() {
    // The type given to an entry has to agree with the member's declaration: Int64 here goes with
    // int64_t in QMPArtist.h, and String with PBString.
    static constexpr PBField kFields[] = {
        pbField<T::String, &QMPArtist::name_>(1, "name"),
        pbField<T::String, &QMPArtist::sortName_>(2, "sortName"),
        pbField<T::Int64, &QMPArtist::persistentId_>(3, "persistentId"),
        pbField<T::Int64, &QMPArtist::storeId_>(4, "storeId"),
    };
    return kFields;
}

} // namespace platform::medialib
