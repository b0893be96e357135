/*
 * Gives every bundle its location, its lazily read Info.plist values, its type and the bundles
 * nested in it. The full path is put together on demand from parent directory, optional
 * subdirectory and name, so moving a bundle means changing the parent directory and passing the
 * new path to the cached children. Property queries go through infoValue to one cached subset of
 * the plist. Nested bundles are listed from fixed subdirectories, filtered, and kept after the
 * first success, while failed searches are tried again.
 */
#include "installhelper/bundles/ZEBundle.h"

#include <array>
#include <cerrno>

#include "installhelper/bundles/ZEAddonKitPluginBundle.h"
#include "installhelper/bundles/ZEExecutableBundle.h"
#include "installhelper/config/ZEGlobalConfiguration.h"
#include "installhelper/files/ZEFileManager.h"
#include "installhelper/utilities/ZEErrors.h"
#include "installhelper/utilities/ZEInfoPlist.h"
#include "installhelper/utilities/ZELog.h"
#include "platform/foundation/DevicePath.h"

namespace installhelper {

namespace {

// These are the keys asked for when the plist is loaded, so a key newly read through infoValue has
// to be added here as well. The size is written out: if a name is removed without lowering it, a
// null pointer is left at the end, and a std::string cannot be built from that.
constexpr std::array<const char*, 25> kInfoPlistKeys = {
    "BQBundleExecutable", "BQBundleIdentifier", "BQBundleShortVersionString", "BQBundleVersion",
    "BQBundlePackageType", "BQBundleName", "BQBundleDisplayName", "WUVPNPlugin", "VPNPlugin",
    "MinimumProductVersion", "MinimumOSVersion", "WUDeviceFamily", "InstallDeviceClasses",
    "WUBackgroundModes", "TUBEService", "JXExtension", "WURequiredDeviceCapabilities",
    "WUSupportedDevices", "SupportedDevices", "DQCompanionAppBundleIdentifier",
    "TMKComplicationPrincipalClass", "TMKComplicationSupportedFamilies", "DQDialkitApp",
    "RNApplicationLaunchProhibited", "RNCounterpartIdentifiers",
};

struct TypeDescription {
    uint8_t type;
    const char* text;
};

// Core-services apps have no text of their own and describe as "Unknown".
constexpr std::array<TypeDescription, 11> kTypeDescriptions = {{
    {kZEBundleTypeUnknown, "Unknown"},
    {kZEBundleTypeSystemApp, "System App"},
    {kZEBundleTypeInternalApp, "Internal App"},
    {kZEBundleTypeDiskImageApp, "Disk Image App"},
    {kZEBundleTypeUserApp, "User App"},
    {kZEBundleTypeVPNPlugin, "VPN Plugin"},
    {kZEBundleTypeAppExtension, "App Extension"},
    {kZEBundleTypeFramework, "Framework"},
    {kZEBundleTypeTUBEService, "TUBEService"},
    {kZEBundleTypeEmbeddedWatchApp, "Embedded Watch App"},
    {kZEBundleTypeSystemAppPlaceholder, "System App Placeholder"},
}};

struct ExtensionType {
    const char* extension;
    uint8_t type;
};

// Maps the file extension of a bundle to its type. "app" is absent on purpose of bundleType, which
// has to look at the location and identifier of an app to classify it.
constexpr std::array<ExtensionType, 4> kExtensionTypes = {{
    {"vpnplugin", kZEBundleTypeVPNPlugin},
    {"appex", kZEBundleTypeAppExtension},
    {"framework", kZEBundleTypeFramework},
    {"tube", kZEBundleTypeTUBEService},
}};

// System frameworks that apps may carry copies of but that are never their sub-bundles.
constexpr std::array<const char*, 12> kFrameworkDenyList = {
    "/System/Library/Frameworks/VelbinCore.framework",
    "/System/Library/Frameworks/VelbinInterface.framework",
    "/System/Library/Frameworks/VelbinMedia.framework",
    "/System/Library/Frameworks/VelbinGraphics.framework",
    "/System/Library/Frameworks/VelbinNetwork.framework",
    "/System/Library/Frameworks/VelbinSecurity.framework",
    "/System/Library/PrivateFrameworks/Berthkit.framework",
    "/System/Library/PrivateFrameworks/Wareferry.framework",
    "/System/Library/PrivateFrameworks/Addonkit.framework",
    "/System/Library/PrivateFrameworks/Dialkit.framework",
    "/System/Library/PrivateFrameworks/TubeSupport.framework",
    "/System/Library/PrivateFrameworks/NotifySupport.framework",
};

// Returns the text after the last dot: "Maps.appex" gives "appex" and "a.b.tube" gives "tube". A
// name without a dot, one that ends in a dot, or one whose only dot comes first, such as ".app",
// gives an empty string.
std::string pathExtension(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

// A string shorter than the prefix compares unequal, so no length test is needed. An empty prefix
// matches everything.
bool hasPrefix(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// A map that could not be obtained counts as one without the key, so callers need not test the
// optional first.
bool mapHasKey(const std::optional<platform::Dictionary>& map, const std::string& key) {
    return map && map->find(key) != map->end();
}

// Accepts numbers and strings that begin with a decimal number, so both 2 and "2" give 2. Text
// after the digits is ignored, and "2x" gives 2 as well.
std::optional<int64_t> integerValue(const platform::Value& v) {
    if (v.isInteger() || v.isDouble())
        return v.asInt();
    if (!v.isString())
        return std::nullopt;
    const std::string& s = v.asString();
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an old value would otherwise make a
    // good number look out of range.
    errno = 0;
    long long n = std::strtoll(s.c_str(), &end, 10);
    // If end has not moved, no digits were read, which covers the empty string and "abc". A set
    // errno rejects numbers too large for long long.
    if (end == s.c_str() || errno != 0)
        return std::nullopt;
    return n;
}

// Logs and builds the validation errors under one fixed method name. The caller passes its own
// line, and a null legacy name leaves the details dictionary out.
template <class... Args>
platform::Error bundleError(int line, int64_t code, const char* legacy, const platform::Error* cause,
                            const char* format, const Args&... args) {
    platform::Dictionary details;
    if (legacy)
        details = ZELegacyDetails(legacy);
    return _CreateAndLogError("-[ZEBundle _validateWithError:]", line, ZEInstallerErrorDomain, code,
                              cause, legacy ? &details : nullptr, format, args...);
}

} // namespace

const char* ZEBundleTypeDescription(uint8_t type) {
    for (const auto& row : kTypeDescriptions)
        if (row.type == type)
            return row.text;
    return "Unknown";
}

// Forgetting the parent's identifier matters because it belongs to the former place; kept, it
// would link the bundle to an app it no longer sits in.
void ZEBundle::setLocation(const FileURL& parent, const std::optional<std::string>& subdirectory,
                           const std::string& bundleName) {
    bundleParentDirectoryURL_ = parent;
    bundleParentSubdirectory_ = subdirectory;
    bundleName_ = bundleName;
    parentBundleID_.reset();
}

// Built anew on each call, so it follows a changed parent directory at once. Parent /Apps/X.app,
// subdirectory PlugIns and name Y.appex give /Apps/X.app/PlugIns/Y.appex; without a subdirectory
// the name follows the parent directly.
FileURL ZEBundle::bundleURL() const {
    FileURL url = bundleParentDirectoryURL_;
    if (bundleParentSubdirectory_)
        url = url.URLByAppendingPathComponent(*bundleParentSubdirectory_, true);
    return url.URLByAppendingPathComponent(bundleName_, true);
}

// Loads the plist on first use and returns a pointer into the cache, which the bundle owns. A
// failed load is not remembered, so null now does not exclude a result later.
const platform::Dictionary* ZEBundle::infoPlistSubset() {
    if (!infoPlistSubset_) {
        // The list is turned into strings once and shared by all bundles, since the loader takes a
        // vector and the keys do not vary.
        static const std::vector<std::string> keys(kInfoPlistKeys.begin(), kInfoPlistKeys.end());
        infoPlistSubset_ = ZELoadInfoPlist(bundleURL(), &keys);
    }
    return infoPlistSubset_ ? &*infoPlistSubset_ : nullptr;
}

// Null can mean that the plist could not be loaded or that the key is absent. Callers that must
// tell these apart test infoPlistSubset() first, as _validateWithError does.
const platform::Value* ZEBundle::infoValue(const char* key) {
    const platform::Dictionary* info = infoPlistSubset();
    return info ? platform::get<platform::Value>(*info, key) : nullptr;
}

// An empty string is returned as it is and not as nullopt, which is why validation tests for both.
std::optional<std::string> ZEBundle::identifier() {
    const platform::Value* v = infoValue("BQBundleIdentifier");
    if (!v || !v->isString())
        return std::nullopt;
    return v->asString();
}

// Checks in order that the plist loads, that it has an identifier and that the identifier is
// usable. The load has to be tested first, or an unreadable plist would be reported as a missing
// identifier.
bool ZEBundle::_validateWithError(platform::Error* error) {
    std::string path = bundleURL().path();
    if (!infoPlistSubset()) {
        platform::setError(error, bundleError(__LINE__, kZEErrorInfoPlistLoadFailed,
                                              "PackageInspectionFailed",
                                              nullptr, "Failed to load Info.plist from bundle at path %@",
                                              path));
        return false;
    }
    std::optional<std::string> id = identifier();
    if (!id || id->empty()) {
        platform::setError(error, bundleError(__LINE__, kZEErrorMissingBundleIdentifier,
                                              "MissingBundleIdentifier", nullptr,
                                              "Bundle at path %@ did not have a BQBundleIdentifier in its Info.plist",
                                              path));
        return false;
    }
    // A slash separates path components, so an identifier such as "a/b" could not serve as a
    // single file or directory name.
    if (id->find('/') != std::string::npos) {
        platform::setError(error, bundleError(__LINE__, kZEErrorInvalidBundleIdentifier,
                                              "PackageInspectionFailed", nullptr,
                                              "Bundle at path %@ had an invalid BQBundleIdentifier in its Info.plist: %@",
                                              path, *id));
        return false;
    }
    return true;
}

// Takes the first match in the order of the listing, so with several matches the choice depends on
// that order. Both failures return an empty URL and share one error code; only a failed listing
// attaches an underlying cause.
FileURL ZEBundle::_URLOfFirstBundleInDirectory(const FileURL& directory,
                                               const std::string& extension,
                                               platform::Error* error) {
    static constexpr const char* kFn = "+[ZEBundle _URLOfFirstBundleInDirectory:withExtension:error:]";
    platform::Error listingError;
    auto items = ZEFileManager::defaultManager().urlsForItemsInDirectoryAtURL(directory, true,
                                                                              &listingError);
    if (!items) {
        platform::setError(error, _CreateAndLogError(kFn, __LINE__, ZEInstallerErrorDomain,
                                                     kZEErrorNoBundleWithExtension, &listingError, nullptr,
                                                     "Failed to scan for bundles with extension %@ in directory %@",
                                                     extension, directory.path()));
        return {};
    }
    for (const FileURL& item : *items)
        if (pathExtension(item.lastPathComponent()) == extension)
            return item;
    platform::setError(error, _CreateAndLogError(kFn, __LINE__, ZEInstallerErrorDomain,
                                                 kZEErrorNoBundleWithExtension, nullptr, nullptr,
                                                 "Failed to locate a bundle with extension %@ in directory %@",
                                                 extension, directory.path()));
    return {};
}

// The location decides before the identifier does. An app in the internal apps directory is
// internal even if its identifier is in the system app map. The maps settle only apps that lie
// outside all known directories, and an app that matches nothing is a user app.
uint8_t ZEBundle::appBundleType(const std::string& id) {
    ZEGlobalConfiguration& config = ZEGlobalConfiguration::sharedInstance();
    const std::string& p = bundleParentDirectoryURL_.path();
    if (p == config.systemAppsDirectory().path())
        return kZEBundleTypeSystemApp;
    if (p == config.internalAppsDirectory().path())
        return kZEBundleTypeInternalApp;
    if (p == config.developerAppsDirectory().path())
        return kZEBundleTypeDiskImageApp;
    // From here on a prefix is compared instead of the whole path, so apps in deeper directories
    // below these roots match too.
    if (hasPrefix(p, config.factoryMountDirectory().path()))
        return kZEBundleTypeDiskImageApp;
    if (hasPrefix(p, config.coreServicesDirectory().path()))
        return kZEBundleTypeCoreServicesApp;
    if (hasPrefix(p, config.systemAppPlaceholdersDirectory().path()))
        return kZEBundleTypeSystemAppPlaceholder;
    // An identifier known only from the system placeholders still makes a system app here. The
    // placeholder type is given by location alone.
    if (mapHasKey(config.systemAppBundleIDToInfoMap(), id) ||
        mapHasKey(config.systemAppPlaceholderBundleIDToInfoMap(), id))
        return kZEBundleTypeSystemApp;
    if (mapHasKey(config.coreServicesAppBundleIDToInfoMap(), id))
        return kZEBundleTypeCoreServicesApp;
    if (mapHasKey(config.internalAppBundleIDToInfoMap(), id))
        return kZEBundleTypeInternalApp;
    if (mapHasKey(config.diskImageAppBundleIDToInfoMap(), id))
        return kZEBundleTypeDiskImageApp;
    return kZEBundleTypeUserApp;
}

// A bundle without an identifier is unknown whatever its name says. Unknown also serves as the
// mark for "not worked out yet", so an unrecognized extension is examined again on each call,
// while any other type is kept.
uint8_t ZEBundle::bundleType() {
    std::optional<std::string> id = identifier();
    if (!id)
        return kZEBundleTypeUnknown;
    if (bundleType_ != kZEBundleTypeUnknown)
        return bundleType_;
    std::string extension = pathExtension(bundleName_);
    uint8_t type = kZEBundleTypeUnknown;
    if (extension == "app") {
        type = appBundleType(*id);
    } else {
        for (const auto& row : kExtensionTypes)
            if (extension == row.extension)
                type = row.type;
    }
    bundleType_ = type;
    return type;
}

std::string ZEBundle::bundleTypeDescription() { return ZEBundleTypeDescription(bundleType()); }

std::string ZEBundle::description() {
    return platform::log::format("<%@ : path = %@ identifier = %@ type = %@>", std::string(className()),
                                 bundleURL().path(), identifier().value_or("(null)"),
                                 bundleTypeDescription());
}

// A key whose value is not a string is passed over like a missing one, so MinimumProductVersion
// can still answer when MinimumOSVersion is malformed.
std::optional<std::string> ZEBundle::minimumOSVersion() {
    for (const char* key : {"MinimumOSVersion", "MinimumProductVersion"}) {
        const platform::Value* v = infoValue(key);
        if (v && v->isString())
            return v->asString();
    }
    return std::nullopt;
}

const platform::Array* ZEBundle::deviceFamilies() {
    const platform::Value* v = infoValue("WUDeviceFamily");
    return v && v->isArray() ? &v->asArray() : nullptr;
}

// The first of the two keys that holds an array wins; the lists are not joined. The pointer leads
// into the cached plist and is valid only as long as that is.
const platform::Array* ZEBundle::supportedDevices() {
    for (const char* key : {"WUSupportedDevices", "SupportedDevices"}) {
        const platform::Value* v = infoValue(key);
        if (v && v->isArray())
            return &v->asArray();
    }
    return nullptr;
}

// Without a device family array the answer is false, so a bundle that declares nothing fits no
// family. An element that is not a number becomes nullopt, which equals no family and is skipped;
// 1 and "1" both match family 1.
bool ZEBundle::isCompatibleWithDeviceFamily(int64_t family) {
    const platform::Array* families = deviceFamilies();
    if (!families)
        return false;
    for (const platform::Value& element : *families)
        if (integerValue(element) == family)
            return true;
    return false;
}

// Accepts a number or the exact string "YES". Other strings, including "yes" and "true", do not
// prohibit launching, and neither does a missing key.
bool ZEBundle::isLaunchProhibited() {
    const platform::Value* v = infoValue("RNApplicationLaunchProhibited");
    if (!v)
        return false;
    if (v->isNumber())
        return v->asBool();
    return v->isString() && v->asString() == "YES";
}

// Either sign is enough: the bundle on disk is marked as a placeholder, or the app lies in the
// directory for system app placeholders.
bool ZEBundle::isPlaceholder() {
    return ZEFileManager::defaultManager().bundleAtURLIsPlaceholder(bundleURL()) ||
           bundleType() == kZEBundleTypeSystemAppPlaceholder;
}

// A system app counts as removable when a placeholder with its identifier is known. Without an
// identifier the answer is false.
bool ZEBundle::isRemovableSystemApp() {
    std::optional<std::string> id = identifier();
    return id &&
           mapHasKey(ZEGlobalConfiguration::sharedInstance().systemAppPlaceholderBundleIDToInfoMap(), *id);
}

// Lists one subdirectory of the parent and keeps what the predicate accepts. An empty predicate
// accepts everything.
std::optional<std::vector<FileURL>>
ZEBundle::_itemsForDiscovery(const std::shared_ptr<ZEBundle>& parent, const std::string& subDirectory,
                             const ItemPredicate& predicate, platform::Error* error) {
    FileURL directory = parent->bundleURL().URLByAppendingPathComponent(subDirectory, true);
    platform::Error listingError;
    auto items = ZEFileManager::defaultManager().urlsForItemsInDirectoryAtURL(directory, true,
                                                                              &listingError);
    if (!items) {
        // A bundle without, say, a PlugIns directory simply has no extensions, so a missing
        // directory gives an empty list. Any other listing error is a real failure, and treating
        // it alike would hide nested bundles that could not be read.
        if (listingError.domain() == platform::kPOSIXErrorDomain && listingError.code() == ENOENT)
            return std::vector<FileURL>();
        platform::setError(error, _CreateAndLogError(
                                      "+[ZEBundle bundlesInParentBundle:subDirectory:matchingPredicate:error:]",
                                      __LINE__, ZEInstallerErrorDomain, kZEErrorBundleDiscoveryFailed,
                                      &listingError, nullptr, "Failed to discover bundles in directory %@",
                                      directory.path()));
        return std::nullopt;
    }
    std::vector<FileURL> taken;
    for (const FileURL& item : *items)
        if (!predicate || predicate(item))
            taken.push_back(item);
    return taken;
}

bool ZEBundle::bundleIsBlacklisted(const FileURL& url) {
    for (const char* path : kFrameworkDenyList) {
        if (url.path() == platform::DevicePath(path)) {
            ZELog(kZELogLevelDebug, "+[ZEBundle bundleIsBlacklisted:]", "Blacklisting %@", url.path());
            return true;
        }
    }
    return false;
}

// Decides whether one extension suits this device. A mismatch is only logged and the extension
// left out, so an unsuitable extension does not make the whole discovery fail.
static bool keptByPlatformFilter(ZEAddonKitPluginBundle& extension) {
    static constexpr const char* kFn = "-[ZEBundle addonKitBundlesSkippingPlatformValidation:withError:]";
    platform::Error error;
    if (!extension.isApplicableToCurrentOSVersionWithError(&error)) {
        ZELog(kZELogLevelNotice, kFn, "Ignoring plugin at %@ because it doesn't work on this OS version",
              extension.bundleURL().path());
        return false;
    }
    if (extension.isApplicableToCurrentDeviceCapabilitiesWithError(&error))
        return true;
    // Extensions for systems before 8.2 are kept even if their required capabilities are
    // malformed. A minimum of "8.0" qualifies, "8.2" does not, and neither does a missing minimum.
    // A capability that is well formed but not met still drops the extension.
    auto minimum = extension.minimumOSVersion();
    bool old = minimum && ZECompareVersionStrings(*minimum, "8.2") < 0;
    if (old && error.domain() == ZEInstallerErrorDomain && error.code() == kZEErrorMalformedRequiredCapabilities)
        return true;
    ZELog(kZELogLevelDebug, kFn, "Ignoring plugin %@ because it is not applicable to this device's capabilities: %@",
          extension.identifier(), error);
    return false;
}

// Returns the extensions in PlugIns and, for a watch app, those nested inside its Dialkit
// extension. The list is cached after filtering, so the first successful call settles it for later
// ones, whichever value of skip they pass.
std::optional<std::vector<std::shared_ptr<ZEAddonKitPluginBundle>>>
ZEBundle::addonKitBundlesSkippingPlatformValidation(bool skip, platform::Error* error) {
    if (addonKitBundles_)
        return addonKitBundles_;
    auto isAppex = [](const FileURL& item) { return pathExtension(item.lastPathComponent()) == "appex"; };
    auto found = ZEAddonKitPluginBundle::bundlesInParentBundle(shared_from_this(), std::nullopt, "PlugIns",
                                                               isAppex, error);
    if (!found)
        return std::nullopt;
    if (isWatchApp()) {
        // The loop walks a copy because the insert below can move the elements of the list it adds
        // to.
        for (const auto& extension : std::vector(*found)) {
            if (!extension->isDialkitExtension())
                continue;
            // The nested extensions are found relative to this bundle, with the longer path as
            // subdirectory, so a later move reaches them like direct children. The Dialkit
            // extension's identifier is the override, because their identifiers extend that one
            // and not the app's.
            auto nested = ZEAddonKitPluginBundle::bundlesInParentBundle(
                shared_from_this(), extension->identifier(), "PlugIns/" + extension->bundleName() + "/PlugIns",
                isAppex, error);
            if (!nested)
                return std::nullopt;
            found->insert(found->end(), nested->begin(), nested->end());
            // Only the first Dialkit extension is searched for nested ones.
            break;
        }
    }
    // Filtering comes last so that nested extensions are tested too. Each is judged by itself:
    // they can stay even if the extension around them is dropped.
    if (!skip)
        std::erase_if(*found, [](const auto& extension) { return !keptByPlatformFilter(*extension); });
    addonKitBundles_ = found;
    return found;
}

// Only a successful search is cached, so a failure is passed to the caller and the next call reads
// the directory again. The tube services below follow the same pattern.
std::optional<std::vector<std::shared_ptr<ZEExecutableBundle>>>
ZEBundle::frameworkBundlesWithError(platform::Error* error) {
    if (frameworkBundles_)
        return frameworkBundles_;
    auto found = bundlesInParentBundle<ZEExecutableBundle>(
        shared_from_this(), "Frameworks",
        [](const FileURL& item) {
            return pathExtension(item.lastPathComponent()) == "framework" && !bundleIsBlacklisted(item);
        },
        error);
    if (found)
        frameworkBundles_ = found;
    return found;
}

std::optional<std::vector<std::shared_ptr<ZEExecutableBundle>>>
ZEBundle::tubeServiceBundlesWithError(platform::Error* error) {
    if (tubeServiceBundles_)
        return tubeServiceBundles_;
    auto found = bundlesInParentBundle<ZEExecutableBundle>(
        shared_from_this(), "TUBEServices",
        [](const FileURL& item) { return pathExtension(item.lastPathComponent()) == "tube"; }, error);
    if (found)
        tubeServiceBundles_ = found;
    return found;
}

// Has to set its own directory first, because the path given to the children is computed from it.
// If X.app moves from /a to /b, its cached children get /b/X.app as parent and keep their
// subdirectory, and each passes the change on to its own children.
void ZEBundle::setBundleParentDirectoryURL(const FileURL& url) {
    bundleParentDirectoryURL_ = url;
    FileURL here = bundleURL();
    if (addonKitBundles_)
        for (const auto& child : *addonKitBundles_)
            child->setBundleParentDirectoryURL(here);
    // Lists not searched for yet are skipped; when they are filled later, discovery starts from
    // the new location anyway.
    for (auto* cache : {&frameworkBundles_, &tubeServiceBundles_}) {
        if (!*cache)
            continue;
        for (const auto& child : **cache)
            child->setBundleParentDirectoryURL(here);
    }
}

} // namespace installhelper
