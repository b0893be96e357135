#pragma once

#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// One library's identity for a synced object.
class QMPLibraryIdentifier : public platform::protobuf::PBMessage<QMPLibraryIdentifier> {
public:
    PB_OBJECT(platform::protobuf::PBString, libraryName, LibraryName)
    PB_SCALAR(int64_t, libraryId, LibraryId)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
