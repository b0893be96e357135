#pragma once

#include <span>

#include "calendarsync/protobuf/JAVPBAccessors.h"

namespace calendarsync {

class JAVPBCalendarIdentifier : public shared::protobuf::PBMessage<JAVPBCalendarIdentifier> {
public:
    JAVPB_OBJECT(shared::protobuf::PBString, std::string, identifier, Identifier)
    JAVPB_SCALAR(bool, isDefaultLocalCalendar, IsDefaultLocalCalendar)

    static std::span<const shared::protobuf::PBField> fieldTable();
};

} // namespace calendarsync
