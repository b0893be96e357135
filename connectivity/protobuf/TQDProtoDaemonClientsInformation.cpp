#include "connectivity/protobuf/TQDProtoDaemonClientsInformation.h"

namespace connectivity {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;
using M = TQDProtoDaemonClientsInformation;

std::span<const PBField> TQDProtoDaemonClientsInformation::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::Uint32, &M::version_>(1, "version"),
        pbField<T::Bytes, &M::informationData_>(2, "informationData"),
    };
    return kFields;
}

bool TQDProtoDaemonClientsInformationReadFrom(TQDProtoDaemonClientsInformation& message,
                                              platform::protobuf::PBDataReader& reader) {
    return message.readFrom(reader);
}

} // namespace connectivity
