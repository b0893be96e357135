#pragma once

#include "platform/kz/KZChange.h"
#include "platform/protobuf/PBAccessors.h"

#include <span>
#include <string>

namespace appregistry {

// A peek card of an app; part of the format for the phone's side, never made here.
class QSTPBPeekcardWrapper : public platform::protobuf::PBMessage<QSTPBPeekcardWrapper>,
                             public platform::kz::KZChange {
public:
    static constexpr auto kReadFailure = platform::protobuf::PBReadFailure::ClearMessage;

    PB_OBJECT(platform::protobuf::PBString, appID, AppID)
    PB_OBJECT(platform::protobuf::PBString, displayName, DisplayName)
    PB_OBJECT(platform::protobuf::PBString, peekcardID, PeekcardID)
    PB_REPEATED_STRING(localizedDisplayNameMapKeys, LocalizedDisplayNameMapKeys,
                       localizedDisplayNameMapKeys, LocalizedDisplayNameMapKeys)
    PB_REPEATED_STRING(localizedDisplayNameMapValues, LocalizedDisplayNameMapValues,
                       localizedDisplayNameMapValues, LocalizedDisplayNameMapValues)

    static std::span<const platform::protobuf::PBField> fieldTable();

    // The peek card's identifier; empty when it has none.
    std::string syncId() const override { return peekcardID().value_or(""); }
    std::string objectIdentifier() const override { return syncId(); }
    platform::kz::KZChangeType changeType() const override {
        return platform::kz::KZChangeType::Add;
    }
};

bool QSTPBPeekcardWrapperReadFrom(QSTPBPeekcardWrapper& message,
                                  platform::protobuf::PBDataReader& reader);

} // namespace appregistry
