/*
 * Declares the message that carries a participant status together with the item and store
 * identifiers it applies to.
 */
#pragma once

#include <span>

#include "calendarsync/protobuf/JAVPBAccessors.h"

namespace calendarsync {

class JAVPBSetParticipantStatus : public platform::protobuf::PBMessage<JAVPBSetParticipantStatus> {
public:
    // The field called span does not clash with the return type of fieldTable(), which is written
    // std::span in full.
    JAVPB_SCALAR(uint32_t, status, Status)
    JAVPB_SCALAR(uint32_t, span, Span)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, itemIdentifier, ItemIdentifier)
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, storeIdentifier, StoreIdentifier)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace calendarsync
