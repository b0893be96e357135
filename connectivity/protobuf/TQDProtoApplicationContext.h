#pragma once

#include "platform/protobuf/PBAccessors.h"

#include <span>

namespace connectivity {

// An app's latest application context.
class TQDProtoApplicationContext : public platform::protobuf::PBMessage<TQDProtoApplicationContext> {
public:
    static constexpr auto kReadFailure = platform::protobuf::PBReadFailure::ClearMessage;

    PB_SCALAR(uint32_t, version, Version)
    PB_OBJECT(platform::protobuf::PBBytes, clientData, ClientData)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

bool TQDProtoApplicationContextReadFrom(TQDProtoApplicationContext& message,
                                        platform::protobuf::PBDataReader& reader);

} // namespace connectivity
