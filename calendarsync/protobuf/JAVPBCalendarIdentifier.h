/*
 * Names a calendar by an identifier string and a default-local flag, each with its own presence,
 * so either can be sent alone.
 */
#pragma once

#include <span>

#include "calendarsync/protobuf/JAVPBAccessors.h"

namespace calendarsync {

class JAVPBCalendarIdentifier : public platform::protobuf::PBMessage<JAVPBCalendarIdentifier> {
public:
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, identifier, Identifier)
    JAVPB_SCALAR(bool, isDefaultLocalCalendar, IsDefaultLocalCalendar)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace calendarsync
