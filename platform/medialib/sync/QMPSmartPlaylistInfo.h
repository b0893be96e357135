#pragma once

#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// The rules of a smart playlist.
class QMPSmartPlaylistInfo : public platform::protobuf::PBMessage<QMPSmartPlaylistInfo> {
public:
    PB_SCALAR(uint32_t, evaluationOrder, EvaluationOrder)
    PB_SCALAR(bool, dynamic, Dynamic)
    PB_SCALAR(bool, filtered, Filtered)
    PB_SCALAR(bool, savant, Savant)
    PB_SCALAR(bool, enabledItemsOnly, EnabledItemsOnly)
    PB_SCALAR(bool, limited, Limited)
    PB_SCALAR(int32_t, limitKind, LimitKind)
    PB_SCALAR(uint32_t, limitOrder, LimitOrder)
    PB_SCALAR(uint32_t, limitValue, LimitValue)
    PB_SCALAR(bool, reverseLimitOrder, ReverseLimitOrder)
    PB_OBJECT(platform::protobuf::PBBytes, smartCriteria, SmartCriteria)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
