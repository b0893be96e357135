#pragma once

#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// The series a podcast episode or TV episode belongs to.
class QMPSeries : public platform::protobuf::PBMessage<QMPSeries> {
public:
    PB_OBJECT(platform::protobuf::PBString, name, Name)
    PB_OBJECT(platform::protobuf::PBString, sortName, SortName)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
