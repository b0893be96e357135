#pragma once

#include "shared/protobuf/PBAccessors.h"
#include "shared/protobuf/PBRequest.h"

#include <span>

namespace connectivity {

// An app's message to its phone app.
class TQDProtoMessageRequest
    : public shared::protobuf::PBMessage<TQDProtoMessageRequest, shared::protobuf::PBRequest> {
public:
    static constexpr auto kReadFailure = shared::protobuf::PBReadFailure::ClearMessage;

    PB_SCALAR(uint32_t, version, Version)
    PB_OBJECT(shared::protobuf::PBBytes, clientData, ClientData)
    PB_SCALAR(bool, expectsResponse, ExpectsResponse)
    PB_SCALAR(bool, dictionaryMessage, DictionaryMessage)
    PB_SCALAR(bool, isInUse, IsInUse)

    static std::span<const shared::protobuf::PBField> fieldTable();
};

bool TQDProtoMessageRequestReadFrom(TQDProtoMessageRequest& message,
                                    shared::protobuf::PBDataReader& reader);

} // namespace connectivity
