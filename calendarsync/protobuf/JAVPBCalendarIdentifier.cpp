/*
 * Gives the two fields of the calendar identifier message their protobuf numbers and types; the
 * rows must agree with the header's macro lines.
 */
#include "calendarsync/protobuf/JAVPBCalendarIdentifier.h"

namespace calendarsync {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

std::span<const PBField> JAVPBCalendarIdentifier::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::String, &JAVPBCalendarIdentifier::identifier_>(1, "identifier"),
        pbField<T::Bool, &JAVPBCalendarIdentifier::isDefaultLocalCalendar_>(2, "isDefaultLocalCalendar"),
    };
    return kFields;
}

} // namespace calendarsync
