#include "connectivity/protobuf/TQDProtoTwinstartComplicationsStartedAck.h"

namespace connectivity {

using shared::protobuf::PBField;
using shared::protobuf::pbField;
using T = shared::protobuf::PBFieldType;
using M = TQDProtoTwinstartComplicationsStartedAck;

std::span<const PBField> TQDProtoTwinstartComplicationsStartedAck::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::Uint32, &M::version_>(1, "version"),
        pbField<T::Bool, &M::success_>(2, "success"),
    };
    return kFields;
}

bool TQDProtoTwinstartComplicationsStartedAckReadFrom(
    TQDProtoTwinstartComplicationsStartedAck& message, shared::protobuf::PBDataReader& reader) {
    return message.readFrom(reader);
}

} // namespace connectivity
