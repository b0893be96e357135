#include "appregistry/protobuf/QSTPBWorkspaceMetadata.h"

namespace appregistry {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;
using M = QSTPBWorkspaceMetadata;

std::span<const PBField> QSTPBWorkspaceMetadata::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::Uint32, &M::sequenceNumber_>(1, "sequenceNumber"),
        pbField<T::String, &M::uUID_>(2, "UUID"),
    };
    return kFields;
}

std::string QSTPBWorkspaceMetadata::syncId() const {
    return std::to_string(sequenceNumber());
}

bool QSTPBWorkspaceMetadataReadFrom(QSTPBWorkspaceMetadata& message,
                                    platform::protobuf::PBDataReader& reader) {
    return message.readFrom(reader);
}

} // namespace appregistry
