#include "platform/medialib/SV3StoreItemData.h"

#include "platform/foundation/PropertyList.h"

#include <charconv>
#include <cstring>

namespace platform::medialib {

namespace {

// Store lists are small; a bound far below the reader's own keeps a hostile one cheap.
constexpr PropertyListLimits kLimits{32, 1u << 20};

bool isStoreKey(SVImportPropertyKey key) {
    return SVImportPropertyKeyClassOf(key) >= SVImportPropertyKeyClassFirstTrack &&
           SVImportPropertyKeyClassOf(key) <= SVImportPropertyKeyClassTrackList;
}

Value packedIds(const Array& ids) {
    Data data;
    for (const auto& id : ids) {
        if (!id.isInteger())
            continue;
        const int64_t v = id.asInt();
        const size_t at = data.size();
        data.resize(at + sizeof v);
        std::memcpy(data.data() + at, &v, sizeof v);
    }
    return Value(std::move(data));
}

Array unpackedIds(const Data& data) {
    Array ids;
    for (size_t at = 0; at + 8 <= data.size(); at += 8) {
        int64_t v;
        std::memcpy(&v, data.data() + at, sizeof v);
        ids.push_back(Value(static_cast<long long>(v)));
    }
    return ids;
}

SV3StoreItemProperties readItem(const Dictionary& entry) {
    SV3StoreItemProperties item;
    for (const auto& [name, value] : entry) {
        if (name == SV3StoreItemData::childrenIdsKey) {
            if (value.isArray())
                item[SVImportPropertyKeyContainerTrackList] = packedIds(value.asArray());
            continue;
        }
        if (auto key = SV3StoreItemData::keyFromString(name))
            item[*key] = value;
    }
    return item;
}

} // namespace

std::optional<SVImportPropertyKey> SV3StoreItemData::keyFromString(const std::string& text) {
    if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return std::nullopt;
    uint32_t key = 0;
    const char* end = text.data() + text.size();
    auto [at, ec] = std::from_chars(text.data() + 2, end, key, 16);
    if (ec != std::errc() || at != end || !isStoreKey(key))
        return std::nullopt;
    return key;
}

std::string SV3StoreItemData::stringFromKey(SVImportPropertyKey key) {
    char buffer[16];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, key, 16);
    return "0x" + std::string(buffer, end);
}

std::optional<std::vector<SV3StoreItemProperties>>
SV3StoreItemData::readItems(std::span<const uint8_t> bytes) {
    auto list = readPropertyList(bytes, nullptr, kLimits);
    if (!list.ok() || !list->isArray())
        return std::nullopt;
    std::vector<SV3StoreItemProperties> items;
    for (const auto& entry : list->asArray())
        if (entry.isDictionary())
            items.push_back(readItem(entry.asDictionary()));
    return items;
}

Result<Data> SV3StoreItemData::dataWithItems(const std::vector<SV3StoreItemProperties>& items) {
    Array list;
    for (const auto& item : items) {
        Dictionary entry;
        for (const auto& [key, value] : item) {
            if (key == SVImportPropertyKeyContainerTrackList && value.isData())
                entry[childrenIdsKey] = Value(unpackedIds(value.asData()));
            else
                entry[stringFromKey(key)] = value;
        }
        list.push_back(Value(std::move(entry)));
    }
    return writeBinaryPropertyList(Value(std::move(list)));
}

} // namespace platform::medialib
