#pragma once

#include "platform/protobuf/PBAccessors.h"

#include <span>

namespace connectivity {

// The communication identifiers of the reachable clients, as a binary property list.
class TQDProtoDaemonClientsInformation
    : public platform::protobuf::PBMessage<TQDProtoDaemonClientsInformation> {
public:
    static constexpr auto kReadFailure = platform::protobuf::PBReadFailure::ClearMessage;

    PB_SCALAR(uint32_t, version, Version)
    PB_OBJECT(platform::protobuf::PBBytes, informationData, InformationData)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

bool TQDProtoDaemonClientsInformationReadFrom(TQDProtoDaemonClientsInformation& message,
                                              platform::protobuf::PBDataReader& reader);

} // namespace connectivity
