#include "connectivity/protobuf/TQDProtoApplicationContext.h"

namespace connectivity {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;
using M = TQDProtoApplicationContext;

std::span<const PBField> TQDProtoApplicationContext::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::Uint32, &M::version_>(1, "version"),
        pbField<T::Bytes, &M::clientData_>(2, "clientData"),
    };
    return kFields;
}

bool TQDProtoApplicationContextReadFrom(TQDProtoApplicationContext& message,
                                        platform::protobuf::PBDataReader& reader) {
    return message.readFrom(reader);
}

} // namespace connectivity
