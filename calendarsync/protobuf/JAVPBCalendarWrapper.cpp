/*
 * Maps the calendar wrapper's storage to protobuf fields, two of them nested messages with field
 * tables of their own.
 */
#include "calendarsync/protobuf/JAVPBCalendarWrapper.h"

namespace calendarsync {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

std::span<const PBField> JAVPBCalendarWrapper::fieldTable() {
    // Numbers are local to each message, so storeIdentifier can be 1 here while UUID is 1 inside
    // attributes. Both Message rows need shared-pointer storage, which JAVPB_MESSAGE declares.
    static constexpr PBField kFields[] = {
        pbField<T::Message, &JAVPBCalendarWrapper::storeIdentifier_>(1, "storeIdentifier"),
        pbField<T::String, &JAVPBCalendarWrapper::calendarIdentifier_>(2, "calendarIdentifier"),
        pbField<T::Message, &JAVPBCalendarWrapper::attributes_>(3, "attributes"),
        pbField<T::Bool, &JAVPBCalendarWrapper::isDefaultTaskCalendar_>(4, "isDefaultTaskCalendar"),
        pbField<T::Bool, &JAVPBCalendarWrapper::isDefaultEventCalendar_>(5, "isDefaultEventCalendar"),
        pbField<T::String, &JAVPBCalendarWrapper::oldCalendarIdentifier_>(6, "oldCalendarIdentifier"),
    };
    return kFields;
}

} // namespace calendarsync
