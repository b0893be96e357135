/*
 * Maps the fields of an event deletion request to protobuf numbers and types.
 */
#include "calendarsync/protobuf/JAVPBDeleteEvent.h"

namespace calendarsync {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

std::span<const PBField> JAVPBDeleteEvent::fieldTable() {
    // Three kinds of storage meet here: strings, one double and one uint32_t. The double takes
    // eight bytes on the wire whatever its value, while span is a varint, so a small value such as
    // 2 takes one byte after its key.
    static constexpr PBField kFields[] = {
        pbField<T::String, &JAVPBDeleteEvent::eventIdentifier_>(1, "eventIdentifier"),
        pbField<T::String, &JAVPBDeleteEvent::eventTitle_>(2, "eventTitle"),
        pbField<T::Double, &JAVPBDeleteEvent::eventStart_>(3, "eventStart"),
        pbField<T::String, &JAVPBDeleteEvent::calendarIdentifier_>(4, "calendarIdentifier"),
        pbField<T::String, &JAVPBDeleteEvent::calendarTitle_>(5, "calendarTitle"),
        pbField<T::String, &JAVPBDeleteEvent::storeIdentifier_>(6, "storeIdentifier"),
        pbField<T::Uint32, &JAVPBDeleteEvent::span_>(7, "span"),
    };
    return kFields;
}

} // namespace calendarsync
