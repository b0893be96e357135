#include "connectivity/protobuf/TQDProtoTwinstartComplicationsStartedAck.h"

namespace connectivity {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;
using M = TQDProtoTwinstartComplicationsStartedAck;

std::span<const PBField> TQDProtoTwinstartComplicationsStartedAck::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::Uint32, &M::version_>(1, "version"),
        pbField<T::Bool, &M::success_>(2, "success"),
    };
    return kFields;
}

bool TQDProtoTwinstartComplicationsStartedAckReadFrom(
    TQDProtoTwinstartComplicationsStartedAck& message, platform::protobuf::PBDataReader& reader) {
    return message.readFrom(reader);
}

} // namespace connectivity
