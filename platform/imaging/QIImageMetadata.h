#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform::imaging {

// The photo library's own metadata in image properties: types 1 (pairing identifier),
// 2 (originating signature) and 3 (render originating signature), each an XMP property of
// our namespace under {XMP}.
class QIImageMetadata {
public:
    // Sets the type's value (a string), or clears it when the value is null. False, with an
    // error in JXOSStatusErrorDomain, for an unknown type or a value of another kind.
    static bool writeMetadataType(uint8_t type, const Value& value, Dictionary& properties,
                                  Error* error);
    static std::optional<std::string> readMetadataType(uint8_t type, const Dictionary& properties);
    // The "prefix:Name" key a type is stored under, or "" for an unknown type.
    static std::string keyForType(uint8_t type);
};

} // namespace platform::imaging
