/*
 * Carries the settings of a smart playlist as flat scalars, plus its criteria as one block of
 * bytes that this class does not interpret.
 */
#pragma once

#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// The rules of a smart playlist.
class QMPSmartPlaylistInfo
    : public platform::protobuf::PBMessage<QMPSmartPlaylistInfo, platform::protobuf::PBHasBits<1>> {
public:
    // Fields 6 to 10 describe the limit as separate values, and nothing declared here ties
    // limitKind, limitOrder or limitValue to the limited flag.
    PB_BIT_SCALAR(1, uint32_t, evaluationOrder, EvaluationOrder)
    PB_BIT_SCALAR(2, bool, dynamic, Dynamic)
    PB_BIT_SCALAR(3, bool, filtered, Filtered)
    PB_BIT_SCALAR(4, bool, savant, Savant)
    PB_BIT_SCALAR(5, bool, enabledItemsOnly, EnabledItemsOnly)
    PB_BIT_SCALAR(6, bool, limited, Limited)
    PB_BIT_SCALAR(7, int32_t, limitKind, LimitKind)
    PB_BIT_SCALAR(8, uint32_t, limitOrder, LimitOrder)
    PB_BIT_SCALAR(9, uint32_t, limitValue, LimitValue)
    PB_BIT_SCALAR(10, bool, reverseLimitOrder, ReverseLimitOrder)
    PB_BIT_OBJECT(11, platform::protobuf::PBBytes, smartCriteria, SmartCriteria)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
