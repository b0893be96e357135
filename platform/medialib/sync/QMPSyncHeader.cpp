/*
 * Supplies the field table for the message that opens a sync stream.
 */
#include "platform/medialib/sync/QMPSyncHeader.h"

namespace platform::medialib {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

std::span<const PBField> QMPSyncHeader::fieldTable() {
    // totalPackages is unsigned and syncType signed, so the two entries use different protobuf
    // types.
    static constexpr PBField kFields[] = {
        pbField<T::Uint32, &QMPSyncHeader::totalPackages_>(1, "totalPackages"),
        pbField<T::Int32, &QMPSyncHeader::syncType_>(2, "syncType"),
    };
    return kFields;
}

} // namespace platform::medialib
