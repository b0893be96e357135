/*
 * Carries what identifies an event to delete: the event, its start, its calendar and its store.
 */
#pragma once

#include <span>

#include "calendarsync/protobuf/JAVPBAccessors.h"

namespace calendarsync {

class JAVPBDeleteEvent : public platform::protobuf::PBMessage<JAVPBDeleteEvent> {
public:
    // Zero is a valid double, so only hasEventStart() tells a missing start from a start of 0. The
    // span accessor hides any other span inside this class, so fieldTable's return type has to
    // stay written as std::span.
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, eventIdentifier, EventIdentifier)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, eventTitle, EventTitle)
    JAVPB_SCALAR(double, eventStart, EventStart)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, calendarIdentifier, CalendarIdentifier)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, calendarTitle, CalendarTitle)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, storeIdentifier, StoreIdentifier)
    JAVPB_SCALAR(uint32_t, span, Span)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace calendarsync
