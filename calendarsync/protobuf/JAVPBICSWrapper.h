/*
 * Carries ICS data as bytes together with its calendar, an item count, identifiers and per-item
 * metadata.
 */
#pragma once

#include <span>

#include "calendarsync/protobuf/JAVPBCalendarIdentifier.h"
#include "calendarsync/protobuf/JAVPBICSWrapperMetadata.h"
#include "calendarsync/protobuf/JAVPBAccessors.h"

namespace calendarsync {

class JAVPBICSWrapper : public platform::protobuf::PBMessage<JAVPBICSWrapper> {
public:
    // The metadata keys and values are two separate lists, and adding to one leaves the other
    // alone. Code that pairs them by position must add to both in step and compare
    // metadataKeysCount() with metadataValuesCount() before indexing. calendarItemCount is
    // likewise a plain number that the caller sets; it is not worked out from iCSData.
    JAVPB_OBJECT(platform::protobuf::PBBytes, platform::Data, iCSData, ICSData)
    JAVPB_MESSAGE(JAVPBCalendarIdentifier, calendarIdentifier, CalendarIdentifier)
    JAVPB_SCALAR(uint32_t, calendarItemCount, CalendarItemCount)
    JAVPB_REPEATED_STRING(metadataKeys, MetadataKeys)
    JAVPB_REPEATED_MESSAGE(JAVPBICSWrapperMetadata, metadataValues, MetadataValues)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, syncID, SyncID)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, oldCalendarIdentifier, OldCalendarIdentifier)
    JAVPB_SCALAR(double, taskCompletionDate, TaskCompletionDate)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, oldIdentifier, OldIdentifier)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, nuevoIdentifier, NuevoIdentifier)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace calendarsync
