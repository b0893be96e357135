#pragma once

#include <span>

#include "calendarsync/protobuf/JAVPBAccessors.h"

namespace calendarsync {

class JAVPBSetAlarmSnooze : public shared::protobuf::PBMessage<JAVPBSetAlarmSnooze> {
public:
    JAVPB_SCALAR(double, snoozeAmount, SnoozeAmount)
    JAVPB_OBJECT(shared::protobuf::PBString, std::string, calendarName, CalendarName)
    JAVPB_OBJECT(shared::protobuf::PBString, std::string, reminderTitle, ReminderTitle)
    JAVPB_OBJECT(shared::protobuf::PBString, std::string, externalIdentifier, ExternalIdentifier)
    JAVPB_OBJECT(shared::protobuf::PBString, std::string, alarmIdentifier, AlarmIdentifier)
    JAVPB_OBJECT(shared::protobuf::PBString, std::string, itemIdentifier, ItemIdentifier)
    JAVPB_OBJECT(shared::protobuf::PBString, std::string, storeIdentifier, StoreIdentifier)

    static std::span<const shared::protobuf::PBField> fieldTable();
};

} // namespace calendarsync
