/*
 * Maps the storage of an ICS payload and its metadata to protobuf fields, including the two
 * repeated ones.
 */
#include "calendarsync/protobuf/JAVPBICSWrapper.h"

namespace calendarsync {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

std::span<const PBField> JAVPBICSWrapper::fieldTable() {
    // Field 2 is a nested message while field 7, the old calendar identifier, is a plain String,
    // so the two cannot share reading code. In protobuf a repeated string or message is written as
    // one entry per element under the same number: three metadata keys give three entries numbered
    // 4.
    static constexpr PBField kFields[] = {
        pbField<T::Bytes, &JAVPBICSWrapper::iCSData_>(1, "ICSData"),
        pbField<T::Message, &JAVPBICSWrapper::calendarIdentifier_>(2, "calendarIdentifier"),
        pbField<T::Uint32, &JAVPBICSWrapper::calendarItemCount_>(3, "calendarItemCount"),
        pbField<T::RepeatedString, &JAVPBICSWrapper::metadataKeys_>(4, "metadataKeys"),
        pbField<T::RepeatedMessage, &JAVPBICSWrapper::metadataValues_>(5, "metadataValues"),
        pbField<T::String, &JAVPBICSWrapper::syncID_>(6, "syncID"),
        pbField<T::String, &JAVPBICSWrapper::oldCalendarIdentifier_>(7, "oldCalendarIdentifier"),
        pbField<T::Double, &JAVPBICSWrapper::taskCompletionDate_>(8, "taskCompletionDate"),
        pbField<T::String, &JAVPBICSWrapper::oldIdentifier_>(9, "oldIdentifier"),
        pbField<T::String, &JAVPBICSWrapper::nuevoIdentifier_>(10, "nuevoIdentifier"),
    };
    return kFields;
}

} // namespace calendarsync
