#pragma once

#include "platform/protobuf/PBAccessors.h"

#include <span>

namespace platform::tetherlink {

// A user-info transfer as it travels between the devices: the app's encoded user info and the
// transfer's identifier.
class TQDProtoUserInfoTransfer : public platform::protobuf::PBMessage<TQDProtoUserInfoTransfer> {
public:
    static constexpr auto kReadFailure = platform::protobuf::PBReadFailure::ClearMessage;

    PB_SCALAR(uint32_t, version, Version)
    PB_OBJECT(platform::protobuf::PBBytes, clientData, ClientData)
    PB_OBJECT(platform::protobuf::PBString, transferIdentifier, TransferIdentifier)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

bool TQDProtoUserInfoTransferReadFrom(TQDProtoUserInfoTransfer& message,
                                      platform::protobuf::PBDataReader& reader);

} // namespace platform::tetherlink
