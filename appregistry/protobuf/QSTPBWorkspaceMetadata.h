#pragma once

#include "platform/kz/KZChange.h"
#include "platform/protobuf/PBAccessors.h"

#include <span>
#include <string>

namespace appregistry {

// The anchor of a session: the registry's sequence number and UUID it reached.
class QSTPBWorkspaceMetadata : public platform::protobuf::PBMessage<QSTPBWorkspaceMetadata>,
                               public platform::kz::KZChange {
public:
    static constexpr auto kReadFailure = platform::protobuf::PBReadFailure::ClearMessage;

    PB_SCALAR(uint32_t, sequenceNumber, SequenceNumber)
    PB_OBJECT(platform::protobuf::PBString, uUID, UUID)

    static std::span<const platform::protobuf::PBField> fieldTable();

    // The decimal text of the sequence number.
    std::string syncId() const override;
    std::string objectIdentifier() const override { return syncId(); }
    platform::kz::KZChangeType changeType() const override {
        return platform::kz::KZChangeType::Add;
    }
};

bool QSTPBWorkspaceMetadataReadFrom(QSTPBWorkspaceMetadata& message,
                                    platform::protobuf::PBDataReader& reader);

} // namespace appregistry
