#pragma once

#include "shared/protobuf/PBAccessors.h"

#include <span>

namespace connectivity {

// The reply to a message; an absent or zero error code is a success.
class TQDProtoMessageResponse : public shared::protobuf::PBMessage<TQDProtoMessageResponse> {
public:
    static constexpr auto kReadFailure = shared::protobuf::PBReadFailure::ClearMessage;

    PB_SCALAR(uint32_t, version, Version)
    PB_OBJECT(shared::protobuf::PBBytes, clientData, ClientData)
    PB_SCALAR(uint32_t, errorCode, ErrorCode)
    PB_SCALAR(bool, dictionaryMessage, DictionaryMessage)

    static std::span<const shared::protobuf::PBField> fieldTable();
};

bool TQDProtoMessageResponseReadFrom(TQDProtoMessageResponse& message,
                                     shared::protobuf::PBDataReader& reader);

} // namespace connectivity
