#pragma once

#include "shared/protobuf/PBAccessors.h"

#include <span>

namespace connectivity {

// The communication identifiers of the reachable clients, as a binary property list.
class TQDProtoDaemonClientsInformation
    : public shared::protobuf::PBMessage<TQDProtoDaemonClientsInformation> {
public:
    static constexpr auto kReadFailure = shared::protobuf::PBReadFailure::ClearMessage;

    PB_SCALAR(uint32_t, version, Version)
    PB_OBJECT(shared::protobuf::PBBytes, informationData, InformationData)

    static std::span<const shared::protobuf::PBField> fieldTable();
};

bool TQDProtoDaemonClientsInformationReadFrom(TQDProtoDaemonClientsInformation& message,
                                              shared::protobuf::PBDataReader& reader);

} // namespace connectivity
