/*
 * Maps the genre's name and two ids to protobuf fields 1 to 3.
 */
#include "platform/medialib/sync/QMPGenre.h"

namespace platform::medialib {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

std::span<const PBField> QMPGenre::fieldTable() {
    // With no sortName the ids sit one number lower than in QMPArtist: persistentId is 2 here and
    // 3 there, so entries cannot be copied across unchanged.
    static constexpr PBField kFields[] = {
        pbField<T::String, &QMPGenre::name_>(1, "name"),
        pbField<T::Int64, &QMPGenre::persistentId_>(2, "persistentId"),
        pbField<T::Int64, &QMPGenre::storeId_>(3, "storeId"),
    };
    return kFields;
}

} // namespace platform::medialib
