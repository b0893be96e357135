#include "appregistry/QSTSyncedKeys.h"

#include <span>

namespace appregistry {

// Info.plist keys of the bundle model.
static constexpr const char* kBundleIdentifier = "BQBundleIdentifier";
static constexpr const char* kBundleName = "BQBundleName";
static constexpr const char* kBundleVersion = "BQBundleVersion";
static constexpr const char* kBundleDisplayName = "BQBundleDisplayName";
static constexpr const char* kBundleURLTypes = "BQBundleURLTypes";
static constexpr const char* kBundleShortVersionString = "BQBundleShortVersionString";

static constexpr const char* kInfoPlistKeys[] = {
    kBundleIdentifier,  kBundleName,     kBundleVersion,
    kBundleDisplayName, kBundleURLTypes, kBundleShortVersionString,
};
static constexpr const char* kLocalizedInfoPlistKeys[] = {
    kBundleName,
    kBundleDisplayName,
    kBundleShortVersionString,
};
static constexpr const char* kCantrelPlistKeys[] = {QSTVendorNameKey, QSTItemNameKey};

static std::unordered_set<std::string> setOf(std::span<const char* const> keys) {
    return {keys.begin(), keys.end()};
}

std::unordered_set<std::string> QSTSyncedInfoPlistKeys() {
    return setOf(kInfoPlistKeys);
}

std::unordered_set<std::string> QSTSyncedLocalizedInfoPlistKeys() {
    return setOf(kLocalizedInfoPlistKeys);
}

std::unordered_set<std::string> QSTSyncedCantrelPlistKeys() {
    return setOf(kCantrelPlistKeys);
}

} // namespace appregistry
