/*
 * Declares the message that carries a reminder's completion flag with the strings that describe
 * the reminder.
 */
#pragma once

#include <span>

#include "calendarsync/protobuf/JAVPBAccessors.h"

namespace calendarsync {

class JAVPBSetReminderComplete : public platform::protobuf::PBMessage<JAVPBSetReminderComplete> {
public:
    // One flag covers both directions, so false is a meaningful value: it says the reminder is not
    // complete.
    JAVPB_SCALAR(bool, isComplete, IsComplete)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, calendarName, CalendarName)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, reminderTitle, ReminderTitle)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, externalIdentifier, ExternalIdentifier)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace calendarsync
