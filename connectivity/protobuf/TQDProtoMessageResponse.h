#pragma once

#include "platform/protobuf/PBAccessors.h"

#include <span>

namespace connectivity {

// The reply to a message; an absent or zero error code is a success.
class TQDProtoMessageResponse : public platform::protobuf::PBMessage<TQDProtoMessageResponse> {
public:
    static constexpr auto kReadFailure = platform::protobuf::PBReadFailure::ClearMessage;

    PB_SCALAR(uint32_t, version, Version)
    PB_OBJECT(platform::protobuf::PBBytes, clientData, ClientData)
    PB_SCALAR(uint32_t, errorCode, ErrorCode)
    PB_SCALAR(bool, dictionaryMessage, DictionaryMessage)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

bool TQDProtoMessageResponseReadFrom(TQDProtoMessageResponse& message,
                                     platform::protobuf::PBDataReader& reader);

} // namespace connectivity
