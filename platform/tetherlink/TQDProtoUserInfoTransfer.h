#pragma once

#include "shared/protobuf/PBAccessors.h"

#include <span>

namespace platform::tetherlink {

// A user-info transfer as it travels between the devices: the app's encoded user info and the
// transfer's identifier.
class TQDProtoUserInfoTransfer : public shared::protobuf::PBMessage<TQDProtoUserInfoTransfer> {
public:
    static constexpr auto kReadFailure = shared::protobuf::PBReadFailure::ClearMessage;

    PB_SCALAR(uint32_t, version, Version)
    PB_OBJECT(shared::protobuf::PBBytes, clientData, ClientData)
    PB_OBJECT(shared::protobuf::PBString, transferIdentifier, TransferIdentifier)

    static std::span<const shared::protobuf::PBField> fieldTable();
};

bool TQDProtoUserInfoTransferReadFrom(TQDProtoUserInfoTransfer& message,
                                      shared::protobuf::PBDataReader& reader);

} // namespace platform::tetherlink
