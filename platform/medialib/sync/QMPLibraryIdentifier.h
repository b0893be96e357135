/*
 * Declares the name and id pair that QMPObjectIdentifier holds a list of, one entry for each
 * library.
 */
#pragma once

#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// One library's identity for a synced object.
class QMPLibraryIdentifier
    : public platform::protobuf::PBMessage<QMPLibraryIdentifier, platform::protobuf::PBHasBits<1>> {
public:
    // Both numbers match the table in QMPLibraryIdentifier.cpp, where the members appear as
    // libraryName_ and libraryId_.
    PB_BIT_OBJECT(1, platform::protobuf::PBString, libraryName, LibraryName)
    PB_BIT_SCALAR(2, int64_t, libraryId, LibraryId)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
