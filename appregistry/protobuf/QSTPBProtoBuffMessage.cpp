#include "appregistry/protobuf/QSTPBProtoBuffMessage.h"

namespace appregistry {

using platform::protobuf::PBField;
using platform::protobuf::pbField;
using T = platform::protobuf::PBFieldType;
using M = QSTPBProtoBuffMessage;

std::span<const PBField> QSTPBProtoBuffMessage::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::Message, &M::applicationWrapper_>(1, "applicationWrapper"),
        pbField<T::Message, &M::workspaceMetadata_>(2, "workspaceMetadata"),
        pbField<T::Message, &M::peekcardWrapper_>(3, "peekcardWrapper"),
    };
    return kFields;
}

std::shared_ptr<platform::kz::KZChange> QSTPBProtoBuffMessage::payload() const {
    if (applicationWrapper_)
        return applicationWrapper_;
    if (workspaceMetadata_)
        return workspaceMetadata_;
    return peekcardWrapper_;
}

bool QSTPBProtoBuffMessageReadFrom(QSTPBProtoBuffMessage& message,
                                   platform::protobuf::PBDataReader& reader) {
    return message.readFrom(reader);
}

} // namespace appregistry
