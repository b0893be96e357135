#include "connectivity/protobuf/TQDProtoDaemonStartedUp.h"

namespace connectivity {

using shared::protobuf::PBField;
using shared::protobuf::pbField;
using T = shared::protobuf::PBFieldType;
using M = TQDProtoDaemonStartedUp;

std::span<const PBField> TQDProtoDaemonStartedUp::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::Uint32, &M::version_>(1, "version"),
    };
    return kFields;
}

bool TQDProtoDaemonStartedUpReadFrom(TQDProtoDaemonStartedUp& message,
                                     shared::protobuf::PBDataReader& reader) {
    return message.readFrom(reader);
}

} // namespace connectivity
