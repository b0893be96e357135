// The phone's consent changes applied to the watch's database: each input is a fresh PRV.db
// holding a few rows, then a run of changes decoded from the phone's bytes and applied as
// updates or overrides, then a reset of every synced row. No change may crash or reach past
// the rows it names; the clients it would end are only recorded.
#include "consent/PRVAccessRows.h"
#include "consent/PRVApplicationRegistry.h"
#include "consent/PRVDSyncAccessChanges.h"
#include "consent/PRVDatabase.h"
#include "consent/sync/PRVDSyncChangeCoding.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace {

using platform::Dictionary;

// One installed app, com.a, and nothing else.
class Registry final : public grantd::PRVApplicationRegistry {
public:
    std::optional<grantd::PRVApplicationProxy>
    applicationProxyForIdentifier(const std::string& bundleId, bool) const override {
        if (bundleId != "com.a")
            return std::nullopt;
        return grantd::PRVApplicationProxy{
            "A", std::nullopt, true, {{"com.a.ext", "1"}}, std::nullopt};
    }
    std::optional<std::string> bundlePathForIdentifier(const std::string&) const override {
        return std::nullopt;
    }
};

grantd::PRVProcessControl recordedOnly() {
    grantd::PRVProcessControl c;
    c.processIDForDisplayIdentifier =
        [](const std::string&, const grantd::PRVApplicationRegistry&) { return pid_t(0); };
    c.terminateWithReason = [](pid_t, uint32_t, uint64_t, const char*, uint64_t) { return 0; };
    c.removeExternalService = [](const char*, const char*,
                                 const std::shared_ptr<platform::dispatch::Queue>&,
                                 std::function<void(int)> completion) { completion(0); };
    return c;
}

const std::string& directory() {
    static const std::string made = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "consent_database_fuzz.XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return pattern;
    }();
    return made;
}

constexpr const char* kRows[] = {
    "INSERT INTO access VALUES ('kPRVServiceCamera', 'com.a', 0, 1, 1, NULL, NULL)",
    "INSERT INTO access VALUES ('kPRVServicePhotos', 'com.b', 0, 0, 2, NULL, NULL)",
    "INSERT INTO access VALUES ('kPRVServiceCamera', '/usr/bin/tool', 1, 1, 1, NULL, NULL)",
};

} // namespace

// The first byte: the override's update type and whether changed clients are ended; then
// records of a byte (its low bit: a deletion rather than an addition), a two-byte length and
// the change's bytes as the phone sends them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    std::error_code ec;
    std::filesystem::remove_all(directory(), ec);
    std::filesystem::create_directories(directory(), ec);
    auto queue = platform::dispatch::Queue::serial("consent.fuzz.db");
    grantd::PRVDatabase db(directory(), queue, [] {});
    grantd::PRVAccessRows rows(db, std::make_shared<Registry>(), recordedOnly());
    grantd::PRVDSyncAccessChanges changes(
        db, rows,
        [](const Dictionary&, uint32_t, platform::extensionhost::GJHost::FoundHandler found) {
            found({}, nullptr);
        },
        [](const std::string&, const std::string&, int) {});
    for (const char* sql : kRows)
        if (db.db_eval(sql, nullptr, nullptr, 0) != 0)
            std::abort();
    const uint64_t updateType = data[0] & 7;
    const bool kill = data[0] & 8;
    for (size_t at = 1; at + 3 <= size;) {
        const auto type =
            data[at] & 1 ? platform::kz::KZChangeType::Delete : platform::kz::KZChangeType::Add;
        size_t length = size_t(data[at + 1]) << 8 | data[at + 2];
        at += 3;
        length = std::min(length, size - at);
        platform::Data bytes(data + at, data + at + length);
        at += length;
        if (auto change = grantd::PRVDSyncChangeCoding::changeFromData(bytes, type))
            changes.updateDatabase(*change, updateType, kill);
    }
    changes.grantd_sync_set_version(int64_t(size));
    if (changes.grantd_sync_get_version() != int64_t(size))
        std::abort();
    changes.grantd_slave_sync_delete_all_synced_state();
    db.close();
    return 0;
}
