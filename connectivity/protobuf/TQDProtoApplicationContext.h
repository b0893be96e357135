#pragma once

#include "shared/protobuf/PBAccessors.h"

#include <span>

namespace connectivity {

// An app's latest application context.
class TQDProtoApplicationContext : public shared::protobuf::PBMessage<TQDProtoApplicationContext> {
public:
    static constexpr auto kReadFailure = shared::protobuf::PBReadFailure::ClearMessage;

    PB_SCALAR(uint32_t, version, Version)
    PB_OBJECT(shared::protobuf::PBBytes, clientData, ClientData)

    static std::span<const shared::protobuf::PBField> fieldTable();
};

bool TQDProtoApplicationContextReadFrom(TQDProtoApplicationContext& message,
                                        shared::protobuf::PBDataReader& reader);

} // namespace connectivity
