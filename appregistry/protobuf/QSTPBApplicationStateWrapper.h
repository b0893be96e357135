#pragma once

#include "platform/protobuf/PBAccessors.h"

#include <span>

namespace appregistry {

// Two state flags of an installed app.
class QSTPBApplicationStateWrapper
    : public platform::protobuf::PBMessage<QSTPBApplicationStateWrapper> {
public:
    static constexpr auto kReadFailure = platform::protobuf::PBReadFailure::ClearMessage;

    PB_SCALAR(bool, isRestricted, IsRestricted)
    PB_SCALAR(bool, isRemovedSystemApp, IsRemovedSystemApp)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

bool QSTPBApplicationStateWrapperReadFrom(QSTPBApplicationStateWrapper& message,
                                          platform::protobuf::PBDataReader& reader);

} // namespace appregistry
