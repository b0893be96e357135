/*
 * Empties app cache directories in a fixed order of worth until enough bytes are gone. The
 * inventory is built afresh, flattened into a list and sorted with compareCacheEntries. Each entry
 * is then emptied by deleteCacheEntry while termination assertions hold its owners. The running
 * sum in *deleted links the two halves: the deletion step adds to it, and the loop reads it to
 * decide whether to go on.
 */
#include "housekeeping/Hoardtrim/HTCachePurge.h"

#include "housekeeping/Hoardtrim/BeneathRemoval.h"
#include "housekeeping/Hoardtrim/DirectoryContents.h"
#include "housekeeping/Hoardtrim/DiskUsage.h"
#include "housekeeping/Hoardtrim/HTCacheInventory.h"
#include "housekeeping/Hoardtrim/HTContainerDirectory.h"
#include "housekeeping/Hoardtrim/HTKeys.h"
#include "housekeeping/Hoardtrim/HTPurgeLog.h"
#include "housekeeping/Hoardtrim/HTTerminationAssertions.h"
#include "housekeeping/Hoardtrim/OperationState.h"
#include "platform/prefs/Preferences.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace hoardtrim {

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

// This list decides which apps are held during the removal and is also what the log line names.
// Elements that are not strings are dropped, and an entry without the array gives an empty list.
std::vector<std::string> ownersOf(const Dictionary& entry) {
    std::vector<std::string> owners;
    if (const Array* ids = platform::get<Array>(entry, kCacheInfoBndlIDsKey))
        for (const Value& id : *ids)
            if (id.isString())
                owners.push_back(id.asString());
    return owners;
}

std::string joined(const std::vector<std::string>& ids) {
    std::string out;
    for (const auto& id : ids)
        out += (out.empty() ? "" : ", ") + id;
    return out;
}

// What is left below the directory after a removal.
uint64_t remainingBelow(int fd, const std::string& path) {
    return diskUsageOfOpenItem(fd, path, nullptr, nullptr).bytes;
}

// Values that are not dictionaries are left out, so only real cache entries reach the purge loop.
// The sort is stable: entries that compare as 0 keep the order in which the inventory yields them.
std::vector<Dictionary> sortedEntries(const Dictionary& inventory) {
    std::vector<Dictionary> entries;
    for (const auto& [path, entry] : inventory)
        if (entry.isDictionary())
            entries.push_back(entry.asDictionary());
    std::stable_sort(entries.begin(), entries.end(), [](const Dictionary& a, const Dictionary& b) {
        return compareCacheEntries(a, b) < 0;
    });
    return entries;
}

} // namespace

int compareCacheEntries(const Dictionary& one, const Dictionary& two) {
    const platform::Date* a = platform::get<platform::Date>(one, kCacheInfoLastUsedDateKey);
    const platform::Date* b = platform::get<platform::Date>(two, kCacheInfoLastUsedDateKey);
    // True when exactly one of the two has a date; the dated one then sorts later and is emptied
    // later.
    if (!a != !b)
        return a ? 1 : -1;
    if (a && a->secondsSinceReference() != b->secondsSinceReference())
        return a->secondsSinceReference() < b->secondsSinceReference() ? -1 : 1;
    // Reached only when both dates are equal or both are missing. With (date 100, size 9), (no
    // date, size 50) and (date 100, size 3), the order is size 50, then 3, then 9.
    const uint64_t sizeOne = platform::getOr<uint64_t>(one, kCacheInfoDUSizeKey, 0);
    const uint64_t sizeTwo = platform::getOr<uint64_t>(two, kCacheInfoDUSizeKey, 0);
    if (sizeOne != sizeTwo)
        return sizeOne < sizeTwo ? -1 : 1;
    return 0;
}

void deleteCacheEntry(const Dictionary& entry, uint64_t* deleted) {
    const std::string path = platform::getOr<std::string>(entry, kCacheInfoCachePathKey, "");
    const uint64_t size = platform::getOr<uint64_t>(entry, kCacheInfoDUSizeKey, 0);
    platform::FileDescriptor caches = HTContainerDirectory::openCaches(path);
    // Starting at the full size makes a directory that could not be opened count as nothing freed.
    uint64_t remaining = size;
    if (!caches.valid()) {
        // A link or mount on the way: nothing of it is touched.
        purgeLog().error("removefile error: %s", strerror(errno));
    } else if (entry.find(kCacheInfoIsKioskstalAppKey) != entry.end()) {
        RemovalContext context{nullptr, 0, 0, true};
        // The result is not looked at here; what counts is the measurement afterwards, so a
        // partial removal is credited with just the part that went.
        removeDirectoryContents(caches.get(), path, &context);
        remaining = remainingBelow(caches.get(), path);
    } else if (BeneathRemoval::removeContents(caches.get(), path, nullptr) != 0) {
        purgeLog().error("removefile error: %s", strerror(errno));
        remaining = remainingBelow(caches.get(), path);
    } else {
        remaining = 0;
    }
    // The guard keeps the unsigned subtraction from wrapping. A size of 500 with 120 left adds
    // 380; if the directory has grown to 600 meanwhile, 0 is added.
    const uint64_t freed = remaining < size ? size - remaining : 0;
    *deleted += freed;
    purgeLog().notice("Deleted %llu bytes at %@ for app(s): %@", freed, path,
                      joined(ownersOf(entry)));
}

void purgeAppContainerCaches(HTRegistry& registry, uint64_t amount, OperationState& state,
                             uint64_t* purgeable, uint64_t* deleted) {
    platform::prefs::removePersistentDomain(kAppContainerCachesService);
    *purgeable = 0;
    *deleted = 0;
    Dictionary inventory = HTCacheInventory::cachesForInstalledApps(registry);
    const uint64_t total = platform::getOr<uint64_t>(inventory, kCacheInfoDUSizeTotalKey, 0);
    // The total sits in the same dictionary as the entries, so it must be read and then taken out
    // before the emptiness test; otherwise an inventory without entries would not look empty.
    inventory.erase(kCacheInfoDUSizeTotalKey);
    if (inventory.empty()) {
        purgeLog().notice("No application cache space to reap");
        return;
    }
    *purgeable += total;
    const std::vector<Dictionary> entries = sortedEntries(inventory);
    purgeLog().notice("sorted array:");
    for (const auto& entry : entries)
        purgeLog().notice("cacheInfo: %@", Value(entry));
    for (const auto& entry : entries) {
        runWithTerminationAssertions(
            ownersOf(entry), [&] { deleteCacheEntry(entry, deleted); },
            logTerminationAssertionFailure);
        // Tested after each entry, so whole directories go and the amount can be exceeded: for 100
        // wanted and entries freeing 60, 70 and 50, it stops after the second with 130. An entry
        // whose owners could not be held adds nothing, and the loop moves on to the next.
        if (*deleted >= amount || state.cancelled()) {
            purgeLog().notice("deleted %lld of %lld, stopping...", int64_t(*deleted),
                              int64_t(amount));
            return;
        }
    }
}

} // namespace hoardtrim
