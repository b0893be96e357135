#include "calendarsync/protobuf/JAVPBSetParticipantStatus.h"

namespace calendarsync {

using shared::protobuf::PBField;
using shared::protobuf::pbField;
using T = shared::protobuf::PBFieldType;

std::span<const PBField> JAVPBSetParticipantStatus::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::Uint32, &JAVPBSetParticipantStatus::status_>(1, "status"),
        pbField<T::Uint32, &JAVPBSetParticipantStatus::span_>(2, "span"),
        pbField<T::String, &JAVPBSetParticipantStatus::itemIdentifier_>(3, "itemIdentifier"),
        pbField<T::String, &JAVPBSetParticipantStatus::storeIdentifier_>(4, "storeIdentifier"),
    };
    return kFields;
}

} // namespace calendarsync
