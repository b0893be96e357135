/*
 * Supplies the field table for a sync error, linking its code and text to protobuf fields 1 and 2.
 */
#include "platform/medialib/sync/QMPSyncError.h"

namespace platform::medialib {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

std::span<const PBField> QMPSyncError::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::Int32, &QMPSyncError::errorCode_>(1, "errorCode"),
        pbField<T::String, &QMPSyncError::errorDescription_>(2, "errorDescription"),
    };
    // The span refers to static entries and needs no cleanup.
    return kFields;
}

} // namespace platform::medialib
