// The executable bundle's data container: whether one is needed, and getting or making it.
#include "installhelper/bundles/ZEExecutableBundle.h"
#include "installhelper/codesigning/ZECodeSigningInfo.h"
#include "installhelper/codesigning/ZEEntitlements.h"
#include "installhelper/containers/ZEBundleContainer.h"
#include "installhelper/containers/ZEDataContainer.h"
#include "installhelper/utilities/ZELog.h"
#include "platform/containerclient/ContainerManagerClient.h"

#include <array>
#include <string_view>

namespace installhelper {

namespace {

// Signing identifiers of the built-in watch apps that may run without a container.
constexpr std::array<std::string_view, 18> kGrandfatheredNonContainerized = {
    "com.velbin.Ringdial.watchkitapp",  "com.velbin.Meridians.watchkitapp",
    "com.velbin.Almanac.watchkitapp",   "com.velbin.Tidings.watchkitapp",
    "com.velbin.Pulsar.watchkitapp",    "com.velbin.Skyshot.watchkitapp",
    "com.velbin.Cadence.watchkitapp",   "com.velbin.Compass.watchkitapp",
    "com.velbin.Chime.watchkitapp",     "com.velbin.Atlas.watchkitapp",
    "com.velbin.Ledger.watchkitapp",    "com.velbin.Courier.watchkitapp",
    "com.velbin.Rollcall.watchkitapp",  "com.velbin.Stopwatch.watchkitapp",
    "com.velbin.Hourglass.watchkitapp", "com.velbin.Reveille.watchkitapp",
    "com.velbin.Remote.watchkitapp",    "com.velbin.Nimbus.watchkitapp",
};

bool grandfathered(const std::optional<std::string>& identifier) {
    if (!identifier)
        return false;
    for (std::string_view entry : kGrandfatheredNonContainerized)
        if (entry == *identifier)
            return true;
    return false;
}

platform::Value entitlementsOf(const ZECodeSigningInfo* info) {
    if (!info || !info->entitlements())
        return platform::Value();
    return platform::Value(*info->entitlements());
}

} // namespace

std::shared_ptr<ZEExecutableBundle>
ZEExecutableBundle::initWithBundleInContainer(const std::shared_ptr<ZEBundleContainer>& container,
                                              const std::string& extension,
                                              platform::Error* error) {
    auto bundle =
        initWithBundleInDirectory<ZEExecutableBundle>(container->containerURL(), extension, error);
    if (bundle)
        bundle->setBundleContainer(container);
    return bundle;
}

bool ZEExecutableBundle::_isGrandfatheredNonContainerized(const ZECodeSigningInfo& info) {
    return grandfathered(info.codeInfoIdentifier());
}

bool ZEExecutableBundle::_hasNonContainerizingEntitlement(const ZECodeSigningInfo* info,
                                                          bool checkGirdwellProfiles) {
    static constexpr const char* kFn =
        "-[ZEExecutableBundle _hasNonContainerizingEntitlement:checkGirdwellProfiles:]";
    platform::Value entitlements = entitlementsOf(info);
    const char* message = nullptr;
    if (ZEHasNoContainerEntitlement(entitlements))
        message = "%@ was grandfathered but has no-container entitlement";
    else if (ZEHasNoSandboxEntitlement(entitlements))
        message = "%@ was grandfathered but has no-sandbox entitlement";
    else if (checkGirdwellProfiles && ZEHasGirdwellProfilesEntitlement(entitlements))
        message = "%@ was grandfathered but has girdwell-profiles entitlement";
    if (!message)
        return false;
    if (info && _isGrandfatheredNonContainerized(*info))
        ZELog(kZELogLevelDebug, kFn, message, identifier());
    return true;
}

bool ZEExecutableBundle::needsDataContainer() {
    static constexpr const char* kFn = "-[ZEExecutableBundle needsDataContainer]";
    auto info = codeSigningInfoByValidatingResources(false, false, false, false, nullptr);
    const uint8_t type = bundleType();
    switch (type) {
    case kZEBundleTypeSystemApp: {
        if (!info) {
            ZELog(kZELogLevelError, kFn,
                  "Failed to verify code signature for this system app, %@. Because of that, we "
                  "don't have entitlements or signing info so we'll assume that it requires a "
                  "container.",
                  identifier());
            return true;
        }
        const bool builtIn = _isGrandfatheredNonContainerized(*info);
        if (ZEHasContainerRequiredEntitlement(entitlementsOf(info.get()))) {
            if (builtIn)
                ZELog(kZELogLevelDebug, kFn,
                      "%@ was grandfathered but has container required entitlement", identifier());
            return true;
        }
        if (_hasNonContainerizingEntitlement(info.get(), true))
            return false;
        return !builtIn;
    }
    case kZEBundleTypeInternalApp:
    case kZEBundleTypeDiskImageApp:
    case kZEBundleTypeCoreServicesApp:
        if (!info) {
            ZELog(kZELogLevelError, kFn,
                  "Failed to verify code signature for this internal, disk image, or core services "
                  "app, %@. Because of that, we don't have entitlements or signing info so we'll "
                  "assume that it does NOT require a container.",
                  identifier());
            return false;
        }
        return ZEHasContainerRequiredEntitlement(entitlementsOf(info.get()));
    case kZEBundleTypeUserApp:
        return !_hasNonContainerizingEntitlement(info.get(), false);
    case kZEBundleTypeVPNPlugin:
    case kZEBundleTypeAppExtension:
        return true;
    case kZEBundleTypeFramework:
    case kZEBundleTypeTUBEService:
    case kZEBundleTypeEmbeddedWatchApp:
    case kZEBundleTypeSystemAppPlaceholder:
        return false;
    default:
        // An unknown extension gives type 0: answer no rather than end the process.
        ZELog(kZELogLevelError, kFn, "Unhandled bundle type %hhu", type);
        return false;
    }
}

std::shared_ptr<ZEDataContainer>
ZEExecutableBundle::_dataContainerForBundle(bool createIfNeeded, bool* created,
                                            platform::Error* error) {
    return ZEDataContainer::dataContainerForExecutableBundle<ZEDataContainer>(
        *this, createIfNeeded, false, created, error);
}

std::shared_ptr<ZEDataContainer> ZEExecutableBundle::_dataContainerCreatingIfNeeded(
    bool createIfNeeded, bool makeLive, bool checkIfNeeded, bool* created, platform::Error* error) {
    static constexpr const char* kFn =
        "-[ZEExecutableBundle "
        "_dataContainerCreatingIfNeeded:makeLive:checkIfNeeded:created:error:]";
    if (checkIfNeeded && !needsDataContainer()) {
        platform::setError(
            error, _CreateAndLogError(
                       kFn, __LINE__, ZEInstallerErrorDomain, kZEErrorGeneric, nullptr, nullptr,
                       "Asked for data container for %@ but none is needed.", bundleURL().path()));
        return nullptr;
    }
    platform::Error failure;
    bool made = false;
    auto container = _dataContainerForBundle(createIfNeeded, &made, &failure);
    if (created)
        *created = made;
    if (!container) {
        if (createIfNeeded || !ZEIsContainerNotFound(failure))
            ZELog(kZELogLevelError, kFn, "Failed to get data container for identifier %@ : %@",
                  identifier(), failure);
        platform::setError(error, std::move(failure));
        return nullptr;
    }
    // A container found (a live one, a safe harbor) is not this call's to make live or destroy.
    if (!createIfNeeded || !makeLive || !made)
        return container;
    if (container->makeContainerLiveWithError(&failure))
        return container;
    ZELog(kZELogLevelError, kFn, "Failed to make new data container for app/vpnplugin %@ live: %@",
          identifier(), failure);
    const std::string id = identifier().value_or("");
    container->container()->destroyContainerWithCompletion(
        [id](const std::optional<platform::Error>& destroyed) {
            if (destroyed)
                ZELog(kZELogLevelError, kFn,
                      "Failed to destroy aborted temp container for app/vpnplugin %@ : %@", id,
                      *destroyed);
        });
    platform::setError(error, std::move(failure));
    return nullptr;
}

} // namespace installhelper
