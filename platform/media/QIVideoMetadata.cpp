/*
 * Maps small type numbers to metadata keys and uses them to drop items from a list or make new
 * ones. Both operations look the key up first and fail on an unknown type, and neither changes the
 * list or value it is given.
 */
#include "platform/media/QIVideoMetadata.h"

#include "platform/imaging/GXImageKeys.h"
#include "platform/imaging/QIQuince.h"

namespace platform::media {

namespace {

struct TypeRow {
    uint8_t type;
    const char* key;
};
// Each type and each key needs to be unique, as lookup takes the first match and removal goes by
// key alone. A key must not be empty either, since the callers read an empty one as an unknown
// type.
constexpr TypeRow kTypes[] = {
    {1, "com.velbin.skyshot.pairing-identifier"},
    {2, "com.velbin.skyshot.originating-signature"},
    {3, "com.velbin.skyshot.render-originating-signature"},
};

Error badArgument(const std::string& description) {
    return Error::withDescription(imaging::JXOSStatusErrorDomain,
                                  imaging::kQIQuinceStatusBadArgument, description);
}

} // namespace

std::string QIVideoMetadata::keyForType(uint8_t type) {
    for (const TypeRow& row : kTypes)
        if (row.type == type)
            return row.key;
    return "";
}

std::optional<std::vector<MVMetadataItem>> QIVideoMetadata::arrayByRemovingMetadataItemOfType(
    uint8_t type, const std::vector<MVMetadataItem>& items, Error* error) {
    std::string key = keyForType(type);
    if (key.empty()) {
        setError(error, badArgument("unknown metadata type"));
        return std::nullopt;
    }
    // The order of the remaining items is kept. When none has the key the result is a full copy,
    // not an error.
    std::vector<MVMetadataItem> kept;
    for (const auto& item : items)
        if (item.key != key)
            kept.push_back(item);
    return kept;
}

std::optional<std::vector<MVMetadataItem>>
QIVideoMetadata::metadataItemsWithMetadataType(uint8_t type, const Value& value, Error* error) {
    std::string key = keyForType(type);
    if (key.empty() || !value.isString()) {
        // With both a bad type and a bad value, the type is the one reported.
        setError(error, badArgument(key.empty() ? "unknown metadata type"
                                                : "metadata value is not a string"));
        return std::nullopt;
    }
    return std::vector<MVMetadataItem>{{key, value.asString()}};
}

} // namespace platform::media
