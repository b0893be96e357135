/*
 * Declares the snooze message, which pairs an amount with the strings that tell a receiver which
 * alarm, item and store it concerns.
 */
#pragma once

#include <span>

#include "calendarsync/protobuf/JAVPBAccessors.h"

namespace calendarsync {

class JAVPBSetAlarmSnooze : public platform::protobuf::PBMessage<JAVPBSetAlarmSnooze> {
public:
    // The C++ type has to agree with the row in fieldTable(): double here goes with T::Double
    // there, and the string members go with T::String.
    JAVPB_SCALAR(double, snoozeAmount, SnoozeAmount)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, calendarName, CalendarName)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, reminderTitle, ReminderTitle)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, externalIdentifier, ExternalIdentifier)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, alarmIdentifier, AlarmIdentifier)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, itemIdentifier, ItemIdentifier)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, storeIdentifier, StoreIdentifier)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace calendarsync
