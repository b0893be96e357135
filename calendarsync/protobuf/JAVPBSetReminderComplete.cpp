/*
 * Lists the wire layout of the reminder completion message, a flag and three strings, as a static
 * table.
 */
#include "calendarsync/protobuf/JAVPBSetReminderComplete.h"

namespace calendarsync {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

std::span<const PBField> JAVPBSetReminderComplete::fieldTable() {
    // Static storage keeps the span valid after the return. A new field takes an unused number,
    // from 5 up.
    static constexpr PBField kFields[] = {
        pbField<T::Bool, &JAVPBSetReminderComplete::isComplete_>(1, "isComplete"),
        pbField<T::String, &JAVPBSetReminderComplete::calendarName_>(2, "calendarName"),
        pbField<T::String, &JAVPBSetReminderComplete::reminderTitle_>(3, "reminderTitle"),
        pbField<T::String, &JAVPBSetReminderComplete::externalIdentifier_>(4, "externalIdentifier"),
    };
    return kFields;
}

} // namespace calendarsync
