/*
 * Stores and reads three typed string values inside the XMP dictionary of an image's properties.
 * Writer and reader both go through keyForType, so a type maps to the same key in both directions,
 * and an unknown type gives an empty key that both refuse.
 */
#include "platform/imaging/QIImageMetadata.h"

#include "platform/imaging/GXImageKeys.h"
#include "platform/imaging/QIQuince.h"

namespace platform::imaging {
namespace {

struct TypeRow {
    uint8_t type;
    const char* name;
};
constexpr TypeRow kTypes[] = {
    {1, "PairingIdentifier"},
    {2, "OriginatingSignature"},
    {3, "RenderOriginatingSignature"},
};

} // namespace

std::string QIImageMetadata::keyForType(uint8_t type) {
    for (const TypeRow& row : kTypes)
        if (row.type == type)
            return std::string(kGXImageXMPPrefix) + ":" + row.name;
    return "";
}

bool QIImageMetadata::writeMetadataType(uint8_t type, const Value& value, Dictionary& properties,
                                        Error* error) {
    std::string key = keyForType(type);
    // Tested before `properties` is touched, so a refused call leaves it unchanged.
    if (key.empty() || !(value.isNull() || value.isString())) {
        setError(error, Error::withDescription(JXOSStatusErrorDomain, kQIQuinceStatusBadArgument,
                                               key.empty() ? "unknown metadata type"
                                                           : "metadata value is not a string"));
        return false;
    }
    // operator[] creates the entry when it is missing; a value there that is not a dictionary is
    // replaced by an empty one.
    Value& xmp = properties[kGXImagePropertyXMPDictionary];
    if (!xmp.isDictionary())
        xmp = Dictionary{};
    if (value.isNull())
        xmp.asDictionary().erase(key);
    else
        xmp.asDictionary()[key] = value;
    // Clearing the last key drops the whole group, which also removes the empty one made above
    // when there was nothing to clear.
    if (xmp.asDictionary().size() == 0)
        properties.erase(kGXImagePropertyXMPDictionary);
    return true;
}

std::optional<std::string> QIImageMetadata::readMetadataType(uint8_t type,
                                                             const Dictionary& properties) {
    auto* xmp = get<Dictionary>(properties, kGXImagePropertyXMPDictionary);
    std::string key = keyForType(type);
    if (!xmp || key.empty())
        return std::nullopt;
    // A value of another kind under the key reads as absent.
    auto* value = get<std::string>(*xmp, key);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

} // namespace platform::imaging
