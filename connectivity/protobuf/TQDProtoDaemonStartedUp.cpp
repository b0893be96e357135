#include "connectivity/protobuf/TQDProtoDaemonStartedUp.h"

namespace connectivity {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;
using M = TQDProtoDaemonStartedUp;

std::span<const PBField> TQDProtoDaemonStartedUp::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::Uint32, &M::version_>(1, "version"),
    };
    return kFields;
}

bool TQDProtoDaemonStartedUpReadFrom(TQDProtoDaemonStartedUp& message,
                                     platform::protobuf::PBDataReader& reader) {
    return message.readFrom(reader);
}

} // namespace connectivity
