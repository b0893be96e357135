#include "appregistry/QSTSyncedKeys.h"

#include "platform/bundle/BQBundle.h"

#include <span>

namespace appregistry {

static constexpr const char* kInfoPlistKeys[] = {
    kBQBundleIdentifierKey,  kBQBundleNameKey,     kBQBundleVersionKey,
    kBQBundleDisplayNameKey, kBQBundleURLTypesKey, kBQBundleShortVersionStringKey,
};
static constexpr const char* kLocalizedInfoPlistKeys[] = {
    kBQBundleNameKey,
    kBQBundleDisplayNameKey,
    kBQBundleShortVersionStringKey,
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
