// The phone's consent changes applied to the watch's database: each input is a fresh PRV.db
// holding a few rows, then a run of changes decoded from the phone's bytes and applied as
// updates or overrides, then a reset of every synced row. No change may crash or reach past
// the rows it names; the clients it would end are only recorded.
#include "consent/PRVDSyncAccessChanges.h"
#include "consent/sync/PRVDSyncChangeCoding.h"
#include "fuzz/ConsentFuzzDatabase.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace {

using platform::Dictionary;

} // namespace

// The first byte: the override's update type and whether changed clients are ended; then
// records of a byte (its low bit: a deletion rather than an addition), a two-byte length and
// the change's bytes as the phone sends them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    ConsentFuzzDatabase fresh("consent_database_fuzz");
    grantd::PRVDSyncAccessChanges changes(
        fresh.db(), fresh.rows(),
        [](const Dictionary&, uint32_t, platform::extensionhost::GJHost::FoundHandler found) {
            found({}, nullptr);
        },
        [](const std::string&, const std::string&, int) {});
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
    return 0;
}
