#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/medialib/SV3ImportPropertyKey.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::medialib {

// One store track or playlist: its values by property key.
using SV3StoreItemProperties = std::map<SVImportPropertyKey, Value>;

// The store format: a property list array of dictionaries keyed by the property key in
// hexadecimal ("0x2000001"); a playlist's members as "childrenIds", which reads back as key
// 0xD000001 (8 bytes an id, native order).
class SV3StoreItemData {
public:
    static constexpr const char* childrenIdsKey = "childrenIds";

    // None for data that is no property list or no array; entries and keys that do not fit
    // are dropped.
    static std::optional<std::vector<SV3StoreItemProperties>>
    readItems(std::span<const uint8_t> bytes);
    // Binary form; key 0xD000001 given as data is written as "childrenIds".
    static Result<Data> dataWithItems(const std::vector<SV3StoreItemProperties>& items);

    static std::optional<SVImportPropertyKey> keyFromString(const std::string& text);
    static std::string stringFromKey(SVImportPropertyKey key);
};

} // namespace platform::medialib
