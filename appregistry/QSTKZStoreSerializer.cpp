#include "appregistry/QSTKZStoreSerializer.h"

#include "appregistry/protobuf/QSTPBProtoBuffMessage.h"

namespace appregistry {

using platform::Data;
using platform::kz::KZChange;
using platform::kz::KZChangeType;

Data QSTKZStoreSerializer::dataWithKZObject(const KZChange& object) {
    QSTPBProtoBuffMessage message;
    if (auto* wrapper = dynamic_cast<const QSTPBApplicationWrapper*>(&object))
        message.setApplicationWrapper(wrapper->copy());
    else if (auto* metadata = dynamic_cast<const QSTPBWorkspaceMetadata*>(&object))
        message.setWorkspaceMetadata(metadata->copy());
    else if (auto* peekcard = dynamic_cast<const QSTPBPeekcardWrapper*>(&object))
        message.setPeekcardWrapper(peekcard->copy());
    else
        return {};
    return message.data();
}

std::shared_ptr<KZChange> QSTKZStoreSerializer::KZObjectWithData(const Data& data) {
    auto message = QSTPBProtoBuffMessage::initWithData(data);
    return message ? message->payload() : nullptr;
}

Data QSTKZStoreSerializer::dataFromChange(const KZChange& change) {
    return dataWithKZObject(change);
}

std::shared_ptr<KZChange> QSTKZStoreSerializer::changeFromData(const Data& data, KZChangeType) {
    return KZObjectWithData(data);
}

std::shared_ptr<KZChange> QSTKZStoreSerializer::decodeChangeData(const Data& data, int64_t,
                                                                 KZChangeType type) {
    return changeFromData(data, type);
}

} // namespace appregistry
