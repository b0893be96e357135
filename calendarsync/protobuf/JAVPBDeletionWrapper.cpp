/*
 * Maps the deletion record's fields to protobuf; type is a Uint32 row here, unlike the String row
 * of the same name in the calendar attributes.
 */
#include "calendarsync/protobuf/JAVPBDeletionWrapper.h"

namespace calendarsync {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

std::span<const PBField> JAVPBDeletionWrapper::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::String, &JAVPBDeletionWrapper::syncId_>(1, "syncId"),
        pbField<T::Uint32, &JAVPBDeletionWrapper::type_>(2, "type"),
        pbField<T::String, &JAVPBDeletionWrapper::calendarIdentifier_>(3, "calendarIdentifier"),
    };
    return kFields;
}

} // namespace calendarsync
