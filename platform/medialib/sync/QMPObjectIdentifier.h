#pragma once

#include "platform/medialib/sync/QMPLibraryIdentifier.h"
#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// Names a synced object: its kind and its id in each library that knows it.
class QMPObjectIdentifier
    : public platform::protobuf::PBMessage<QMPObjectIdentifier, platform::protobuf::PBHasBits<1>> {
public:
    PB_BIT_REPEATED_MESSAGE(2, QMPLibraryIdentifier, libraryIdentifiers, LibraryIdentifiers,
                            libraryIdentifiers, LibraryIdentifiers)
    PB_BIT_SCALAR(1, int32_t, mediaObjectType, MediaObjectType)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
