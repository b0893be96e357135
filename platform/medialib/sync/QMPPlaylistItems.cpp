/*
 * Supplies the field table of the playlist member list, which has a single repeated message field.
 */
#include "platform/medialib/sync/QMPPlaylistItems.h"

namespace platform::medialib {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

std::span<const PBField> QMPPlaylistItems::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::RepeatedMessage, &QMPPlaylistItems::identifiers_>(1, "identifiers"),
    };
    // The span points into static storage, so it stays valid after the return.
    return kFields;
}

} // namespace platform::medialib
