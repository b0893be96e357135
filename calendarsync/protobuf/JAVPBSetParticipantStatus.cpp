/*
 * Lists the wire layout of the participant status message, two unsigned numbers and two
 * identifiers, as a static table.
 */
#include "calendarsync/protobuf/JAVPBSetParticipantStatus.h"

namespace calendarsync {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;

std::span<const PBField> JAVPBSetParticipantStatus::fieldTable() {
    // Uint32 values are varints, so small ones stay short: 5 takes one byte and 300 takes two.
    static constexpr PBField kFields[] = {
        pbField<T::Uint32, &JAVPBSetParticipantStatus::status_>(1, "status"),
        pbField<T::Uint32, &JAVPBSetParticipantStatus::span_>(2, "span"),
        pbField<T::String, &JAVPBSetParticipantStatus::itemIdentifier_>(3, "itemIdentifier"),
        pbField<T::String, &JAVPBSetParticipantStatus::storeIdentifier_>(4, "storeIdentifier"),
    };
    return kFields;
}

} // namespace calendarsync
