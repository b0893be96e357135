#pragma once

#include <span>

#include "calendarsync/protobuf/JAVPBAccessors.h"

namespace calendarsync {

class JAVPBDeleteEvent : public shared::protobuf::PBMessage<JAVPBDeleteEvent> {
public:
    JAVPB_OBJECT(shared::protobuf::PBString, std::string, eventIdentifier, EventIdentifier)
    JAVPB_OBJECT(shared::protobuf::PBString, std::string, eventTitle, EventTitle)
    JAVPB_SCALAR(double, eventStart, EventStart)
    JAVPB_OBJECT(shared::protobuf::PBString, std::string, calendarIdentifier, CalendarIdentifier)
    JAVPB_OBJECT(shared::protobuf::PBString, std::string, calendarTitle, CalendarTitle)
    JAVPB_OBJECT(shared::protobuf::PBString, std::string, storeIdentifier, StoreIdentifier)
    JAVPB_SCALAR(uint32_t, span, Span)

    static std::span<const shared::protobuf::PBField> fieldTable();
};

} // namespace calendarsync
