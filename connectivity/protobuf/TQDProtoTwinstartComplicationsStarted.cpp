#include "connectivity/protobuf/TQDProtoTwinstartComplicationsStarted.h"

namespace connectivity {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;
using M = TQDProtoTwinstartComplicationsStarted;

std::span<const PBField> TQDProtoTwinstartComplicationsStarted::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::Uint32, &M::version_>(1, "version"),
    };
    return kFields;
}

bool TQDProtoTwinstartComplicationsStartedReadFrom(TQDProtoTwinstartComplicationsStarted& message,
                                                   platform::protobuf::PBDataReader& reader) {
    return message.readFrom(reader);
}

} // namespace connectivity
