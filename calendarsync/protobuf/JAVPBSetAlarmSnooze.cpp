/*
 * Lists the wire layout of the snooze message, one double followed by six strings, as a static
 * table handed out by span.
 */
#include "calendarsync/protobuf/JAVPBSetAlarmSnooze.h"

namespace calendarsync {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

std::span<const PBField> JAVPBSetAlarmSnooze::fieldTable() {
    // Members are bound by pointer, so rows may move, but number and type are the wire contract:
    // snoozeAmount as field 1 of type Double has tag byte (1 << 3) | 1 = 9.
    static constexpr PBField kFields[] = {
        pbField<T::Double, &JAVPBSetAlarmSnooze::snoozeAmount_>(1, "snoozeAmount"),
        pbField<T::String, &JAVPBSetAlarmSnooze::calendarName_>(2, "calendarName"),
        pbField<T::String, &JAVPBSetAlarmSnooze::reminderTitle_>(3, "reminderTitle"),
        pbField<T::String, &JAVPBSetAlarmSnooze::externalIdentifier_>(4, "externalIdentifier"),
        pbField<T::String, &JAVPBSetAlarmSnooze::alarmIdentifier_>(5, "alarmIdentifier"),
        pbField<T::String, &JAVPBSetAlarmSnooze::itemIdentifier_>(6, "itemIdentifier"),
        pbField<T::String, &JAVPBSetAlarmSnooze::storeIdentifier_>(7, "storeIdentifier"),
    };
    return kFields;
}

} // namespace calendarsync
