#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/media/MVTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::media {

// The photo library's own metadata in movies: types 1 (pairing identifier), 2 (originating
// signature) and 3 (render originating signature), each a QuickTime metadata item under a
// key of ours.
class QIVideoMetadata {
public:
    // `items` without the type's items; nothing, with an error, for an unknown type.
    static std::optional<std::vector<MVMetadataItem>>
    arrayByRemovingMetadataItemOfType(uint8_t type, const std::vector<MVMetadataItem>& items,
                                      Error* error);
    // The items that carry `value` (a string) as the type; nothing, with an error, for an
    // unknown type or a value of another kind.
    static std::optional<std::vector<MVMetadataItem>>
    metadataItemsWithMetadataType(uint8_t type, const Value& value, Error* error);
    // The key a type is stored under, or "" for an unknown type.
    static std::string keyForType(uint8_t type);
};

} // namespace platform::media
