/*
 * Maps the package's members to protobuf fields: a type number, three nested messages and the
 * lastPackage flag.
 */
#include "platform/medialib/sync/QMPMediaSyncPackage.h"

namespace platform::medialib {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

std::span<const PBField> QMPMediaSyncPackage::fieldTable() {
    // The table gives no link between a value of type and one of the nested messages; header,
    // error and syncOperation are entries of equal standing.
    static constexpr PBField kFields[] = {
        pbField<T::Int32, &QMPMediaSyncPackage::type_>(1, "type"),
        pbField<T::Message, &QMPMediaSyncPackage::header_>(2, "header"),
        pbField<T::Message, &QMPMediaSyncPackage::error_>(3, "error"),
        pbField<T::Message, &QMPMediaSyncPackage::syncOperation_>(4, "syncOperation"),
        pbField<T::Bool, &QMPMediaSyncPackage::lastPackage_>(5, "lastPackage"),
    };
    return kFields;
}

} // namespace platform::medialib
