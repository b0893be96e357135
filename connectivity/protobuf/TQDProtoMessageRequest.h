#pragma once

#include "platform/protobuf/PBAccessors.h"
#include "platform/protobuf/PBRequest.h"

#include <span>

namespace connectivity {

// An app's message to its phone app.
class TQDProtoMessageRequest
    : public platform::protobuf::PBMessage<TQDProtoMessageRequest, platform::protobuf::PBRequest> {
public:
    static constexpr auto kReadFailure = platform::protobuf::PBReadFailure::ClearMessage;

    PB_SCALAR(uint32_t, version, Version)
    PB_OBJECT(platform::protobuf::PBBytes, clientData, ClientData)
    PB_SCALAR(bool, expectsResponse, ExpectsResponse)
    PB_SCALAR(bool, dictionaryMessage, DictionaryMessage)
    PB_SCALAR(bool, isInUse, IsInUse)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

bool TQDProtoMessageRequestReadFrom(TQDProtoMessageRequest& message,
                                    platform::protobuf::PBDataReader& reader);

} // namespace connectivity
