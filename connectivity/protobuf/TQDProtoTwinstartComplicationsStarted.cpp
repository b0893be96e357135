#include "connectivity/protobuf/TQDProtoTwinstartComplicationsStarted.h"

namespace connectivity {

using shared::protobuf::PBField;
using shared::protobuf::pbField;
using T = shared::protobuf::PBFieldType;
using M = TQDProtoTwinstartComplicationsStarted;

std::span<const PBField> TQDProtoTwinstartComplicationsStarted::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::Uint32, &M::version_>(1, "version"),
    };
    return kFields;
}

bool TQDProtoTwinstartComplicationsStartedReadFrom(TQDProtoTwinstartComplicationsStarted& message,
                                                   shared::protobuf::PBDataReader& reader) {
    return message.readFrom(reader);
}

} // namespace connectivity
