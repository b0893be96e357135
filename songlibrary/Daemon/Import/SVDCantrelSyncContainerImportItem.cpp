#include "songlibrary/Daemon/Import/SVDCantrelSyncContainerImportItem.h"

#include "platform/devinfo/DeviceInformation.h"
#include "platform/medialib/SV3ComparisonPredicate.h"
#include "platform/medialib/SV3Container.h"
#include "platform/medialib/SV3EntityProperties.h"
#include "platform/medialib/SVLog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace songvaultd {

namespace pm = platform::medialib;

namespace {

using platform::Value;

struct NamedKey {
    pm::SVImportPropertyKey key;
    bool ui;
    const char* name;
};

// Entries answered as they are, of whatever type.
constexpr NamedKey kNamedKeys[] = {
    {0xB000003, false, "distinguished_kind"},
    {0xB000008, false, "name"},
    {0xB00000A, false, "description_long"},
    {0xB00000F, false, "liked_state"},
    {0xB000010, false, "parent_pid"},
    {0xB000012, false, "workout_template_id"},
    {0xB000014, false, "smart_evaluation_order"},
    {0xB000015, false, "smart_is_folder"},
    {0xB000017, false, "smart_is_filtered"},
    {0xB000018, false, "smart_is_savant"},
    {0xB000019, false, "smart_enabled_only"},
    {0xB00001A, false, "smart_is_limited"},
    {0xB00001B, false, "smart_limit_kind"},
    {0xB00001C, false, "smart_limit_order"},
    {0xB00001D, false, "smart_limit_value"},
    {0xB00001E, false, "smart_reverse_limit_order"},
    {0xB00001F, false, "smart_criteria"},
    {0xB000021, true, "play_order"},
    {0xB000022, true, "is_reversed"},
    {0xB00003B, true, "album_field_order"},
    {0xB00003C, true, "repeat_mode"},
    {0xB00003D, true, "shuffle_items"},
    {0xB00003E, true, "has_been_shuffled"},
    {0xB000043, false, "external_vendor_identifier"},
    {0xB000044, false, "external_vendor_display_name"},
    {0xB000045, false, "external_tag"},
    {0xB000046, false, "is_external_vendor_playlist"},
};

struct KeyRange {
    pm::SVImportPropertyKey first;
    pm::SVImportPropertyKey last;
};

constexpr KeyRange kNoneKeys[] = {
    {0xB000006, 0xB000007}, {0xB000009, 0xB000009}, {0xB00000D, 0xB00000E}, {0xB000011, 0xB000011},
    {0xB000020, 0xB000020}, {0xB000024, 0xB000024}, {0xB000026, 0xB000026}, {0xB000028, 0xB00002C},
    {0xB00002E, 0xB000038}, {0xB00003A, 0xB00003A}, {0xB00003F, 0xB000042}, {0xB000047, 0xB000049},
    {0xB00004B, 0xB00004C}, {0xC000002, 0xC000002}, {0xD000002, 0xD000003},
};

constexpr int64_t kPurchasesKind = 20;

Value entryOf(const platform::Dictionary& dictionary, const char* name) {
    const auto found = dictionary.find(name);
    return found == dictionary.end() ? Value() : found->second;
}

// Numbers, and numeric text read the same way.
int64_t integerOf(const Value& value) {
    if (value.isNumber())
        return value.asInt();
    return value.isString() ? std::strtoll(value.asString().c_str(), nullptr, 10) : 0;
}

Value dateOf(const Value& value) {
    if (value.isNull())
        return value;
    return Value(value.isDate() ? value.asDate().secondsSinceReference() : 0.0);
}

uint64_t deviceGUIDFromAnswer() {
    const auto answer = ::QDCopyAnswer("UniqueDeviceID");
    if (!answer || !answer->isString() || answer->asString().size() < 16)
        return 0;
    const std::string& id = answer->asString();
    return std::strtoull(id.substr(id.size() - 16).c_str(), nullptr, 16);
}

} // namespace

uint64_t SVDCantrelSyncContainerImportItem::localDeviceGUID() {
    static const uint64_t guid = deviceGUIDFromAnswer();
    return guid;
}

SVDCantrelSyncContainerImportItem::SVDCantrelSyncContainerImportItem(platform::Dictionary operation,
                                                                     bool primaryContainer)
    : SVDCantrelSyncImportItem(std::move(operation)), primaryContainer_(primaryContainer) {
    setPersistentID(integerOf(entryOf(this->operation(), "pid")));
    if (const Value c = entryOf(this->operation(), "container"); c.isDictionary())
        container_ = c.asDictionary();
    if (const Value ui = entryOf(this->operation(), "container_ui"); ui.isDictionary())
        containerUI_ = ui.asDictionary();
    const Value tracks = entryOf(this->operation(), "item_to_container");
    hasTrackList_ = !tracks.isNull();
    if (tracks.isArray())
        for (const auto& id : tracks.asArray())
            trackIDs_.push_back(integerOf(id));
    setIsCompleteItem(kind() == "insert_playlist");
}

SVDCantrelSyncContainerImportItem::~SVDCantrelSyncContainerImportItem() = default;

Value SVDCantrelSyncContainerImportItem::containerEntry(const char* name) const {
    return entryOf(container_, name);
}

Value SVDCantrelSyncContainerImportItem::uiEntry(const char* name) const {
    return entryOf(containerUI_, name);
}

pm::SV3CPPDataRef
SVDCantrelSyncContainerImportItem::getDataValue(pm::SVImportPropertyKey key) const {
    if (key != pm::SVImportPropertyKeyContainerTrackList)
        return SVDCantrelSyncImportItem::getDataValue(key);
    return pm::SV3MakeCPPData(reinterpret_cast<const uint8_t*>(trackIDs_.data()),
                              trackIDs_.size() * sizeof(int64_t), false);
}

bool SVDCantrelSyncContainerImportItem::hasValue(pm::SVImportPropertyKey key) const {
    if (key == pm::SVImportPropertyKeyContainerTrackList)
        return hasTrackList_;
    return SVDCantrelSyncImportItem::hasValue(key);
}

Value SVDCantrelSyncContainerImportItem::foundationValue(pm::SVImportPropertyKey key) const {
    if (!pm::SVImportPropertyKeyIsContainerKey(key))
        return Value();
    for (const auto& named : kNamedKeys)
        if (named.key == key)
            return named.ui ? uiEntry(named.name) : containerEntry(named.name);
    if (auto rule = ruleValue(key))
        return *rule;
    if (std::any_of(std::begin(kNoneKeys), std::end(kNoneKeys),
                    [key](const KeyRange& r) { return key >= r.first && key <= r.last; }))
        return Value();
    return SVDCantrelSyncImportItem::foundationValue(key);
}

std::optional<Value>
SVDCantrelSyncContainerImportItem::ruleValue(pm::SVImportPropertyKey key) const {
    switch (key) {
    case 0xB000001:
    case 0xB000002:
        return entryOf(operation(), "pid");
    case 0xB000004:
        return dateOf(containerEntry("date_created"));
    case 0xB000005:
        return dateOf(containerEntry("date_modified"));
    case 0xB00000B:
        return Value(true);
    case 0xB00000C:
        return Value(false);
    case 0xB000013:
        return primaryContainer_ ? Value(true) : containerEntry("is_hidden");
    case 0xB000016: {
        const Value dynamic = containerEntry("smart_is_dynamic");
        if (dynamic.isNull())
            return Value();
        const bool on = dynamic.isNumber() ? dynamic.asBool() : integerOf(dynamic) != 0;
        return Value(on && canEvaluateSmartCriteria());
    }
    case 0xB000025:
        return Value(1);
    case 0xB000027:
        return isLocalDevicePlaylist() ? Value(true) : Value();
    case 0xB00004A:
        return artworkCacheID();
    case 0xC000001: {
        const Value seeds = containerEntry("savant_seed_tracks");
        if (!seeds.isArray() || seeds.asArray().empty())
            return Value();
        return seeds.asArray().front();
    }
    default:
        return std::nullopt;
    }
}

bool SVDCantrelSyncContainerImportItem::canEvaluateSmartCriteria() const {
    if (getIntegerValue(0xB000015) != 0)
        return false;
    const Value criteria = containerEntry(pm::SV3ContainerPropertySmartCriteria);
    if (criteria.isNull())
        return false;
    if (pm::SV3Container::smartCriteriaCanBeEvaluated(criteria))
        return true;
    pm::SVLogForCategory(pm::SVLogCategoryImport)
        .error("Disabling smart evaluation for unsupported smart playlist type (%{public}@)",
               criteria.description());
    return false;
}

bool SVDCantrelSyncContainerImportItem::isLocalDevicePlaylist() const {
    if (static_cast<int32_t>(integerOf(containerEntry("distinguished_kind"))) != kPurchasesKind)
        return false;
    const uint64_t source = static_cast<uint64_t>(integerOf(containerEntry("source_device_guid")));
    return source == 0 || source == localDeviceGUID();
}

Value SVDCantrelSyncContainerImportItem::artworkCacheID() const {
    const Value artwork = containerEntry("artwork_cache_id");
    if (!artwork.isNumber())
        return Value();
    const int32_t id = static_cast<int32_t>(artwork.asInt());
    if (id != 0)
        return Value(std::to_string(id));
    return isUpdate() ? Value("") : Value();
}

std::string SVDCantrelSyncContainerImportItem::getDescription() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    const Value name = containerEntry("name");
    return std::string("<SVDCantrelSyncPlaylistImportItem ") + address +
           " sync_id=" + std::to_string(pid()) +
           ", name=" + (name.isString() ? name.asString() : std::string("<null>")) + ">";
}

std::vector<pm::SV3PredicatePtr>
SVDCantrelSyncContainerImportItem::getDeduplicationPredicates() const {
    if (pid() == 0)
        return {};
    return {pm::SV3ComparisonPredicate::predicateWithPropertyEqualToInt64(
        pm::SV3ContainerPropertySyncId, pid())};
}

} // namespace songvaultd
