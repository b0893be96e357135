/*
 * Answers questions about purgeable space from a property list of overrides when it holds the key
 * asked for, and otherwise from the data volume's statistics or a fixed default. The query
 * functions share no state in memory: each reads the list again, so setting or clearing the
 * override takes effect at the next call.
 */
#include "platform/purge/Hoardpurge.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"

#include <filesystem>
#include <sys/statvfs.h>

namespace platform::purge {

namespace {

constexpr const char* kDataVolume = "/private/var";
constexpr const char* kOverridePath = "/private/var/db/hoardpurge/TestOverride.plist";
constexpr const char* kCacheableKey = "Cacheable";
constexpr const char* kSpaceKey = "CacheableSpace";
constexpr const char* kAutoPurgeKey = "AutoPurgeAllowed";
constexpr const char* kPurgeableKey = "PurgeableSpace";
constexpr const char* kManagedAssetsKey = "UserManagedAssetsPurgeable";
constexpr const char* kVolumeKey = "HOARD_PURGE_VOLUME";
constexpr const char* kTotalAvailableKey = "HOARD_PURGE_TOTAL_AVAILABLE";

// A missing file, an unreadable one and one whose root is not a dictionary all give an empty
// dictionary, which callers treat as no override. The error_code overload keeps a failed file
// check from throwing.
Dictionary overrideValues() {
    auto path = DevicePath(kOverridePath);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return {};
    auto value = readPropertyListFile(path);
    if (!value || !value->isDictionary())
        return {};
    return value->asDictionary();
}

} // namespace

bool HoardpurgeCacheable() {
    auto values = overrideValues();
    // This tests whether the key is present, not its value, so an override of false is returned as
    // false instead of falling through to the volume.
    if (auto cacheable = get<bool>(values, kCacheableKey))
        return *cacheable;
    struct statvfs volume {};
    return statvfs(DevicePath(kDataVolume).c_str(), &volume) == 0;
}

uint64_t HoardpurgeCurrentCacheableSpace() {
    auto values = overrideValues();
    if (auto space = get<uint64_t>(values, kSpaceKey))
        return *space;
    struct statvfs volume {};
    if (statvfs(DevicePath(kDataVolume).c_str(), &volume) != 0)
        return 0;
    // f_bavail counts units of f_frsize bytes. Both are widened before multiplying: 2,000,000
    // units of 4096 bytes are 8,192,000,000 bytes, more than 32 bits hold.
    return uint64_t(volume.f_bavail) * uint64_t(volume.f_frsize);
}

bool HoardpurgeAutoPurgeAllowed(const std::string&) {
    return getOr<bool>(overrideValues(), kAutoPurgeKey, true);
}

std::optional<Dictionary> HoardpurgeCopyItemizedPurgeableSpaceWithInfo(const Dictionary& info) {
    // The volume only has to be present as a string; its name does not affect the total, which is
    // 0 without an override.
    if (!get<std::string>(info, kVolumeKey))
        return std::nullopt;
    uint64_t total = get<uint64_t>(overrideValues(), kPurgeableKey).value_or(0);
    return Dictionary{{kTotalAvailableKey, total}};
}

bool HoardpurgeUserManagedAssetsPurgeable(const Dictionary&) {
    return getOr<bool>(overrideValues(), kManagedAssetsKey, true);
}

Status setHoardpurgeOverrideForTesting(const HoardpurgeOverride& values) {
    // Starts empty, so values set by an earlier call are not carried over; only those given now
    // are written.
    Dictionary d;
    if (values.cacheable)
        d[kCacheableKey] = *values.cacheable;
    if (values.cacheableSpace)
        d[kSpaceKey] = *values.cacheableSpace;
    if (values.autoPurgeAllowed)
        d[kAutoPurgeKey] = *values.autoPurgeAllowed;
    if (values.purgeableSpace)
        d[kPurgeableKey] = *values.purgeableSpace;
    if (values.userManagedAssetsPurgeable)
        d[kManagedAssetsKey] = *values.userManagedAssetsPurgeable;
    auto path = DevicePath(kOverridePath);
    std::error_code ec;
    // A directory that already exists leaves ec clear, so repeated calls go on to the write.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (ec)
        return Error::posix(ec.value(), "Cannot make the override's directory.");
    return writePropertyListFile(path, Value(std::move(d)), PropertyListFormat::Binary);
}

// Removing a file that is not there is no error, so this may be called without an override set.
void clearHoardpurgeOverrideForTesting() {
    std::error_code ec;
    std::filesystem::remove(DevicePath(kOverridePath), ec);
}

} // namespace platform::purge
