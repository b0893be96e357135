#pragma once

#include "appregistry/protobuf/QSTPBApplicationWrapper.h"
#include "appregistry/protobuf/QSTPBPeekcardWrapper.h"
#include "appregistry/protobuf/QSTPBWorkspaceMetadata.h"
#include "platform/kz/KZChange.h"
#include "platform/protobuf/PBAccessors.h"

#include <memory>
#include <span>

namespace appregistry {

// The envelope of every change object of a sync session: one of three payloads.
class QSTPBProtoBuffMessage : public platform::protobuf::PBMessage<QSTPBProtoBuffMessage> {
public:
    static constexpr auto kReadFailure = platform::protobuf::PBReadFailure::ClearMessage;

    PB_MESSAGE(QSTPBApplicationWrapper, applicationWrapper, ApplicationWrapper)
    PB_MESSAGE(QSTPBWorkspaceMetadata, workspaceMetadata, WorkspaceMetadata)
    PB_MESSAGE(QSTPBPeekcardWrapper, peekcardWrapper, PeekcardWrapper)

    static std::span<const platform::protobuf::PBField> fieldTable();

    // The change object it carries: the application wrapper before the workspace metadata
    // before the peek card; null when it carries none.
    std::shared_ptr<platform::kz::KZChange> payload() const;
};

bool QSTPBProtoBuffMessageReadFrom(QSTPBProtoBuffMessage& message,
                                   platform::protobuf::PBDataReader& reader);

} // namespace appregistry
