#pragma once

#include "shared/protobuf/PBAccessors.h"

#include <span>

namespace appregistry {

// Two state flags of an installed app.
class QSTPBApplicationStateWrapper
    : public shared::protobuf::PBMessage<QSTPBApplicationStateWrapper> {
public:
    static constexpr auto kReadFailure = shared::protobuf::PBReadFailure::ClearMessage;

    PB_SCALAR(bool, isRestricted, IsRestricted)
    PB_SCALAR(bool, isRemovedSystemApp, IsRemovedSystemApp)

    static std::span<const shared::protobuf::PBField> fieldTable();
};

bool QSTPBApplicationStateWrapperReadFrom(QSTPBApplicationStateWrapper& message,
                                          shared::protobuf::PBDataReader& reader);

} // namespace appregistry
