#include "connectivity/protobuf/TQDProtoDaemonClientsInformation.h"

namespace connectivity {

using shared::protobuf::PBField;
using shared::protobuf::pbField;
using T = shared::protobuf::PBFieldType;
using M = TQDProtoDaemonClientsInformation;

std::span<const PBField> TQDProtoDaemonClientsInformation::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::Uint32, &M::version_>(1, "version"),
        pbField<T::Bytes, &M::informationData_>(2, "informationData"),
    };
    return kFields;
}

bool TQDProtoDaemonClientsInformationReadFrom(TQDProtoDaemonClientsInformation& message,
                                              shared::protobuf::PBDataReader& reader) {
    return message.readFrom(reader);
}

} // namespace connectivity
