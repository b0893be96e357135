/*
 * Turns the data protection name in a bundle's entitlements into a class number and asks the
 * container manager to apply it to the bundle's data container. The work runs one way:
 * entitlements come from the bundle's code signing info, a table lookup gives the number, and the
 * request goes out with a callback. Nothing is returned to the caller, so a failed request shows
 * up only in the log.
 */
#include "installhelper/containers/ZEContainerProtectionManager.h"

#include <array>
#include <cstring>

#include "installhelper/bundles/ZEExecutableBundle.h"
#include "installhelper/codesigning/ZECodeSigningInfo.h"
#include "installhelper/containers/ZEDataContainer.h"
#include "installhelper/utilities/ZELog.h"
#include "platform/containerclient/ContainerManagerClient.h"
#include "platform/foundation/FileProtection.h"

namespace installhelper {

namespace {

// Tried in this order; the first key that holds a string decides, and later keys are then not
// looked at.
constexpr std::array<const char*, 3> kProtectionEntitlements = {
    "com.velbin.developer.default-data-protection", "data-protection-class", "DataProtectionClass"};

struct ProtectionRow {
    const char* name;
    int32_t protectionClass;
};

// Several names may share a class: the write-only name gives 2 just as the complete-unless-open
// name does.
constexpr std::array<ProtectionRow, 6> kProtectionClasses = {{
    {platform::JXFileProtectionComplete, 1},
    {platform::JXFileProtectionCompleteUnlessOpen, 2},
    {platform::JXFileProtectionCompleteUntilFirstUserAuthentication, 3},
    {platform::JXFileProtectionNone, 4},
    {platform::JXFileProtectionWriteOnly, 2},
    {platform::JXFileProtectionCompleteUntilUserAuthentication, 3},
}};

bool isUserBundle(uint8_t type) {
    return type == kZEBundleTypeUserApp || type == kZEBundleTypeVPNPlugin || type == kZEBundleTypeAppExtension;
}

} // namespace

ZEContainerProtectionManager& ZEContainerProtectionManager::defaultManager() {
    // Allocated once and never deleted, so the reference stays valid even while other statics are
    // being destroyed at exit.
    static ZEContainerProtectionManager* manager = new ZEContainerProtectionManager();
    return *manager;
}

int32_t ZEContainerProtectionManager::dataProtectionClassForEntitlements(const platform::Value& entitlements) {
    if (!entitlements.isDictionary())
        return 0;
    for (const char* key : kProtectionEntitlements) {
        const platform::Value* wish = entitlements.find(key);
        // A value of another type counts as absent, so a later key can still supply the class.
        if (!wish || !wish->isString())
            continue;
        for (const ProtectionRow& row : kProtectionClasses)
            if (wish->asString() == row.name)
                return row.protectionClass;
        // An unknown name ends the search: if the first key holds "Foo" and the second a valid
        // name, the result is still 0.
        ZELog(kZELogLevelError, "-[ZEContainerProtectionManager setDataProtectionOnDataContainer:forNewBundle:retryIfLocked:]",
              "Unknown value for DataProtectionClass entitlement: %@; defaulting to class %d", *wish, 0);
        return 0;
    }
    return 0;
}

void ZEContainerProtectionManager::setDataProtectionOnDataContainer(const std::shared_ptr<ZEDataContainer>& container,
                                                                    ZEExecutableBundle& bundle, bool retryIfLocked) {
    auto info = bundle.codeSigningInfoByValidatingResources(false, false, false, false, nullptr);
    // Without signing info or entitlements this is a default Value, which the lookup answers with
    // 0; the request below is still sent.
    platform::Value entitlements =
        info && info->entitlements() ? platform::Value(*info->entitlements()) : platform::Value();
    const int32_t protectionClass = dataProtectionClassForEntitlements(entitlements);
    const std::string identifier = bundle.identifier().value_or("");
    // Taken as a string now so that the callback owns what it logs and needs neither the container
    // nor the bundle.
    const std::string described = container->description();
    platform::containerclient::container_set_data_protection_for_current_user(
        container->contentClass(), identifier.c_str(), protectionClass, isUserBundle(bundle.bundleType()),
        retryIfLocked, [described, protectionClass](uint64_t code) {
            if (code != platform::containerclient::kContainerErrorSuccess)
                ZELog(kZELogLevelError,
                      "-[ZEContainerProtectionManager setDataProtectionOnDataContainer:forNewBundle:retryIfLocked:]",
                      "Failed to set data protection on container %@ to %d: %llu", described, protectionClass,
                      static_cast<unsigned long long>(code));
        });
}

} // namespace installhelper
