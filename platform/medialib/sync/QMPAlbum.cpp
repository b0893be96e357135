/*
 * Describes the album's members to the protobuf layer, pairing each one with its field number,
 * value type and name.
 */
#include "platform/medialib/sync/QMPAlbum.h"

namespace platform::medialib {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

// The number identifies a field in encoded data, so giving an entry another number would make data
// written earlier read into the wrong member or none.
std::span<const PBField> QMPAlbum::fieldTable() {
    // Static storage is needed here: the returned span only points at the array, which has to
    // outlive the call.
    static constexpr PBField kFields[] = {
        pbField<T::String, &QMPAlbum::name_>(1, "name"),
        pbField<T::String, &QMPAlbum::sortName_>(2, "sortName"),
        pbField<T::Int64, &QMPAlbum::persistentId_>(3, "persistentId"),
        pbField<T::Bool, &QMPAlbum::compilation_>(4, "compilation"),
        pbField<T::Int32, &QMPAlbum::numDiscs_>(5, "numDiscs"),
        pbField<T::Int32, &QMPAlbum::numTracks_>(6, "numTracks"),
        pbField<T::String, &QMPAlbum::cloudId_>(7, "cloudId"),
        pbField<T::Int32, &QMPAlbum::userRating_>(8, "userRating"),
        pbField<T::Message, &QMPAlbum::artist_>(9, "artist"),
    };
    return kFields;
}

} // namespace platform::medialib
