#pragma once

#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// The series a podcast episode or TV episode belongs to.
class QMPSeries
    : public platform::protobuf::PBMessage<QMPSeries, platform::protobuf::PBHasBits<1>> {
public:
    PB_BIT_OBJECT(1, platform::protobuf::PBString, name, Name)
    PB_BIT_OBJECT(2, platform::protobuf::PBString, sortName, SortName)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
