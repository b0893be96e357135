#include "workspace/WSDataProtection.h"

#include "installhelper/bundles/ZEBundle.h"
#include "workspace/WSLog.h"

#include <string_view>

namespace workspaced {

namespace {

// Read in this order; the first string wins.
constexpr const char* kWishKeys[] = {"com.velbin.developer.default-data-protection",
                                     "data-protection-class", "DataProtectionClass"};

struct ProtectionRow {
    std::string_view value;
    int64_t protectionClass;
};
constexpr ProtectionRow kProtectionClasses[] = {
    {"JXFileProtectionComplete", 1},
    {"JXFileProtectionCompleteUnlessOpen", 2},
    {"JXFileProtectionCompleteUntilFirstUserAuthentication", 3},
    {"JXFileProtectionNone", 4},
    {"JXFileProtectionWriteOnly", 2},
    {"JXFileProtectionCompleteUntilUserAuthentication", 3},
};

} // namespace

int64_t WSDataProtectionClassForEntitlements(const platform::Dictionary* entitlements) {
    if (!entitlements)
        return 0;
    const std::string* wish = nullptr;
    for (const char* key : kWishKeys)
        if ((wish = platform::get<std::string>(*entitlements, key)))
            break;
    if (!wish)
        return 0;
    for (const ProtectionRow& row : kProtectionClasses)
        if (row.value == *wish)
            return row.protectionClass;
    wsLog().error("Unknown value for DataProtectionClass entitlement: %@; defaulting to class %d",
                  *wish, 0);
    return 0;
}

bool WSIsUserBundleType(uint8_t bundleType) {
    return bundleType == installhelper::kZEBundleTypeUserApp ||
           bundleType == installhelper::kZEBundleTypeVPNPlugin ||
           bundleType == installhelper::kZEBundleTypeAppExtension;
}

} // namespace workspaced
