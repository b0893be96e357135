/*
 * Joins a calendar's attributes to the store it belongs to and to its current and old identifiers.
 */
#pragma once

#include <span>

#include "calendarsync/protobuf/JAVPBCalendarAttributes.h"
#include "calendarsync/protobuf/JAVPBStoreID.h"
#include "calendarsync/protobuf/JAVPBAccessors.h"

namespace calendarsync {

class JAVPBCalendarWrapper : public platform::protobuf::PBMessage<JAVPBCalendarWrapper> {
public:
    // The store identifier is a nested message here, not a plain string, so it can be null. The
    // two default flags are separate fields: a calendar can be marked default for tasks, for
    // events, for both or for neither.
    JAVPB_MESSAGE(JAVPBStoreID, storeIdentifier, StoreIdentifier)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, calendarIdentifier, CalendarIdentifier)
    JAVPB_MESSAGE(JAVPBCalendarAttributes, attributes, Attributes)
    JAVPB_SCALAR(bool, isDefaultTaskCalendar, IsDefaultTaskCalendar)
    JAVPB_SCALAR(bool, isDefaultEventCalendar, IsDefaultEventCalendar)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, oldCalendarIdentifier, OldCalendarIdentifier)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace calendarsync
