#pragma once

#include "appregistry/protobuf/QSTPBApplicationWrapper.h"
#include "appregistry/protobuf/QSTPBPeekcardWrapper.h"
#include "appregistry/protobuf/QSTPBWorkspaceMetadata.h"
#include "platform/kz/KZChange.h"
#include "shared/protobuf/PBAccessors.h"

#include <memory>
#include <span>

namespace appregistry {

// The envelope of every change object of a sync session: one of three payloads.
class QSTPBProtoBuffMessage : public shared::protobuf::PBMessage<QSTPBProtoBuffMessage> {
public:
    static constexpr auto kReadFailure = shared::protobuf::PBReadFailure::ClearMessage;

    PB_MESSAGE(QSTPBApplicationWrapper, applicationWrapper, ApplicationWrapper)
    PB_MESSAGE(QSTPBWorkspaceMetadata, workspaceMetadata, WorkspaceMetadata)
    PB_MESSAGE(QSTPBPeekcardWrapper, peekcardWrapper, PeekcardWrapper)

    static std::span<const shared::protobuf::PBField> fieldTable();

    // The change object it carries: the application wrapper before the workspace metadata
    // before the peek card; null when it carries none.
    std::shared_ptr<platform::kz::KZChange> payload() const;
};

bool QSTPBProtoBuffMessageReadFrom(QSTPBProtoBuffMessage& message,
                                   shared::protobuf::PBDataReader& reader);

} // namespace appregistry
