#pragma once

#include "platform/medialib/sync/QMPObjectIdentifier.h"
#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// A playlist's members, in order. A message of its own, so that an empty list travels and
// differs from none.
class QMPPlaylistItems
    : public platform::protobuf::PBMessage<QMPPlaylistItems, platform::protobuf::PBHasBits<1>> {
public:
    PB_BIT_REPEATED_MESSAGE(1, QMPObjectIdentifier, identifiers, Identifiers, identifiers,
                            Identifiers)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
