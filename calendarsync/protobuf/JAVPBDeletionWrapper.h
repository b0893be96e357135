/*
 * Records one deletion by sync id, numeric type and calendar identifier. The accessor is syncId()
 * here but syncID() in JAVPBICSWrapper, so the two are not interchangeable in templates.
 */
#pragma once

#include <span>

#include "calendarsync/protobuf/JAVPBAccessors.h"

namespace calendarsync {

class JAVPBDeletionWrapper : public platform::protobuf::PBMessage<JAVPBDeletionWrapper> {
public:
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, syncId, SyncId)
    JAVPB_SCALAR(uint32_t, type, Type)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, calendarIdentifier, CalendarIdentifier)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace calendarsync
