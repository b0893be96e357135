// Watch apps: their generation, the embedded watch app of either generation, their companion
// and counterparts, and the keys their Info.plist may hold.
#include "installhelper/bundles/ZEAddonKitPluginBundle.h"
#include "installhelper/bundles/ZEEmbeddedWatchBundle.h"
#include "installhelper/files/ZEFileManager.h"
#include "installhelper/utilities/ZEErrors.h"
#include "installhelper/utilities/ZEInfoPlist.h"
#include "installhelper/utilities/ZELog.h"
#include "shared/installutilities/ZEValueHelpers.h"

#include <array>
#include <string_view>

namespace installhelper {

namespace {

// Names are compared exactly, and the 2.0 rule accepts this list as well. The array size is part
// of the type: a name beyond 42 fails to compile, but removing one without lowering the number
// leaves an empty entry at the end, which an empty key would match.
constexpr std::array<std::string_view, 42> kDialkitV1Keys = {
    "BQBundleDevelopmentRegion", "BQBundleDisplayName", "BQBundleExecutable", "BQBundleIconFiles",
    "BQBundleIcons", "BQBundleIdentifier", "BQBundleInfoDictionaryVersion", "BQBundleInfoPlistURL",
    "BQBundleName", "BQBundleNumericVersion", "BQBundlePackageType", "BQBundlePrimaryIcon",
    "BQBundleResourceSpecification", "BQBundleShortVersionString", "BQBundleSignature",
    "BQBundleSupportedPlatforms", "BQBundleVersion", "BuildMachineOSBuild", "DQCompanionAppBundleIdentifier",
    "DQDialkitApp", "DTCompiler", "DTForgebench", "DTForgebenchBuild", "DTPlatformBuild", "DTPlatformName",
    "DTPlatformVersion", "DTSDKBuild", "DTSDKName", "JXUserActivityTypes", "MinimumOSVersion", "PrincipalClass",
    "WUAppFonts", "WUApplicationDelegateClass", "WUDeviceFamily", "WULaunchImageMinimumOSVersion",
    "WULaunchImageName", "WULaunchImageSize", "WULaunchImages", "WUPrerenderedIcon",
    "WUSupportedInterfaceOrientations", "ZUICApplicationColors", "ZUICApplicationPrimaryColor",
};
// Accepted on top of the first list for version 2.0 only; the fixed size of 4 follows the same
// rule.
constexpr std::array<std::string_view, 4> kDialkitV2ExtraKeys = {
    "BQBundleLocalizations", "WUBackgroundModes", "WURequiredDeviceCapabilities", "INAlternativeAppNames"};

// The function name and line are taken from the caller, so the logged error points at the check
// that failed and not at this helper.
template <class... Args>
platform::Error watchError(const char* function, int line, int64_t code, const char* legacy,
                           const platform::Error* cause, const char* format, const Args&... args) {
    platform::Dictionary details;
    // Without a legacy name the error gets a null details pointer rather than an empty dictionary;
    // the unknown-version errors use this.
    if (legacy)
        details = ZELegacyDetails(legacy);
    return _CreateAndLogError(function, line, ZEInstallerErrorDomain, code, cause, legacy ? &details : nullptr,
                              format, args...);
}

// Gives a search that simply found nothing the code kZEErrorNoWatchAppBundle.
// dialkitAppBundleForDQVersionOrEarler tests for exactly that code before it falls back to 1.0, so
// another code here would end the fallback.
template <class... Args>
platform::Error notFound(const char* function, int line, const char* format, const Args&... args) {
    return _CreateError(function, line, ZEInstallerErrorDomain, kZEErrorNoWatchAppBundle, nullptr, nullptr, format,
                        args...);
}

std::string pathExtensionOf(const std::string& name) {
    // Takes what follows the last dot: "Foo.app" and "a.b.app" give "app", while "Foo" and "Foo."
    // give an empty string. Case is kept, so "Foo.APP" does not match the "app" that the searches
    // compare with.
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// Answers the cached search, or runs it and keeps what it gave.
std::shared_ptr<ZEEmbeddedWatchBundle> cached(std::shared_ptr<ZEEmbeddedWatchBundle>& app,
                                              std::optional<platform::Error>& failure, platform::Error* error,
                                              const std::function<std::shared_ptr<ZEEmbeddedWatchBundle>(platform::Error*)>& search) {
    // The search runs only while neither an app nor a failure is held. Both are references to
    // fields of the calling bundle, so a failure lasts as long as a find: later calls report the
    // first error again without another look at the disk.
    if (!app && !failure) {
        platform::Error found;
        app = search(&found);
        // A null app stores a failure even if the search left its error untouched; without that,
        // the next call would search again.
        if (!app)
            failure = std::move(found);
    }
    // The error is passed on without a move because the kept one must also serve later callers.
    if (!app && failure)
        platform::setError(error, *failure);
    return app;
}

} // namespace

// A missing DQDialkitApp key counts as false, so a watch app has to declare itself before either
// search accepts it.
bool ZEExecutableBundle::isDialkitApp() {
    const platform::Value* value = infoValue("DQDialkitApp");
    return value && shared::ZEBooleanValue(*value, false);
}

bool ZEExecutableBundle::_hasResource(const std::string& name, const std::string& extension) {
    // The bundle instance is created at the first lookup and reused afterwards. While it is null
    // the answer is false, and the next call tries to create it again.
    if (!bqBundleInstance_)
        bqBundleInstance_ = _BQBundleCreateUnique(bundleURL());
    return bqBundleInstance_ && _BQBundleHasResource(bqBundleInstance_, name, extension);
}

std::optional<std::string> ZEExecutableBundle::companionAppIdentifier() {
    const platform::Value* value = infoValue("DQCompanionAppBundleIdentifier");
    // A value that is not a string is treated like a missing key.
    return value && value->isString() ? std::optional(value->asString()) : std::nullopt;
}

std::optional<platform::Array> ZEExecutableBundle::counterpartIdentifiers() {
    const uint8_t type = bundleType();
    // For these two types an absent or non-array RNCounterpartIdentifiers ends the lookup with no
    // result. An array holding a non-string element is passed over, and the companion identifier
    // is used as for other bundle types.
    if (type == kZEBundleTypeSystemApp || type == kZEBundleTypeSystemAppPlaceholder) {
        const platform::Value* value = infoValue("RNCounterpartIdentifiers");
        if (!value || !value->isArray())
            return std::nullopt;
        // Starts true, so an empty array is returned as it is and not replaced by the companion.
        bool strings = true;
        for (const platform::Value& element : value->asArray())
            strings = strings && element.isString();
        if (strings)
            return value->asArray();
    }
    auto companion = companionAppIdentifier();
    if (!companion)
        return std::nullopt;
    // The single companion is wrapped so that callers get an array on both paths:
    // "com.example.phone" becomes ["com.example.phone"].
    return platform::Array{platform::Value(*companion)};
}

// Decides by where the Dialkit extension sits: a watch app that carries one itself is 2.0, and one
// without is 1.0. Only bundles with the DQDialkitApp flag are judged; others are logged and get
// ZEDialkitVersionNone.
uint8_t ZEExecutableBundle::dialkitVersion() {
    if (!isDialkitApp()) {
        ZELog(kZELogLevelError, "-[ZEExecutableBundle dialkitVersion]", "Trying to fetch dialkit version for non-dialkit app %@",
              identifier());
        return ZEDialkitVersionNone;
    }
    // No error is collected, so a failed listing leads to the same 1.0 answer as an app without a
    // Dialkit extension.
    auto extensions = addonKitBundlesWithError(nullptr);
    if (extensions)
        for (const auto& extension : *extensions)
            if (extension->isDialkitExtension())
                return ZEDialkitVersion_2_0;
    return ZEDialkitVersion_1_0;
}

// Does the uncached work for dialkitV2AppBundleWithError. Its errors fall into two groups: "not
// found", which lets the version lookup go on to 1.0, and the others, which stop that lookup.
std::shared_ptr<ZEEmbeddedWatchBundle> ZEExecutableBundle::_searchDialkitV2App(platform::Error* error) {
    static constexpr const char* kFn = "-[ZEExecutableBundle dialkitV2AppBundleWithError:]";
    const FileURL directory = bundleURL().URLByAppendingPathComponent("Watch", true);
    platform::Error listing;
    auto items = ZEFileManager::defaultManager().urlsForItemsInDirectoryAtURL(directory, true, &listing);
    if (!items) {
        // ENOENT and ENOTDIR mean there is no Watch directory to list, so the app just has no 2.0
        // watch app. Another failure, such as EACCES, is reported as an invalid app, so that an
        // unreadable directory is not taken for an absent one.
        if (listing.domain() == platform::kPOSIXErrorDomain && (listing.code() == ENOENT || listing.code() == ENOTDIR))
            platform::setError(error, notFound(kFn, __LINE__, "No Dialkit 2.0 app bundle found for app %@", identifier()));
        else
            platform::setError(error, watchError(kFn, __LINE__, kZEErrorInvalidDialkitApp, "InvalidDialkitApp", &listing,
                                                 "Could not get contents of directory at %@", directory.path()));
        return nullptr;
    }
    // shared_from_this requires that this bundle is already owned by a shared_ptr; on an object
    // without such an owner it throws.
    auto self = std::static_pointer_cast<ZEBundle>(shared_from_this());
    std::shared_ptr<ZEEmbeddedWatchBundle> held;
    for (const FileURL& item : *items) {
        const std::string name = item.lastPathComponent();
        if (pathExtensionOf(name) != "app")
            continue;
        // Only kept apps count as duplicates. An app skipped below as incompatible leaves held
        // empty, so a later one can still be taken.
        if (held) {
            platform::setError(error, watchError(kFn, __LINE__, kZEErrorMultipleDialkitTwoApps, "MultipleDialkitTwoApps",
                                                 nullptr, "Found Dialkit 2.0 app named %@ when we already found %@", name,
                                                 held->bundleName()));
            return nullptr;
        }
        platform::Error made;
        auto app = initWithParentBundle<ZEEmbeddedWatchBundle>(self, std::string("Watch"), name, &made);
        if (!app) {
            platform::setError(error, watchError(kFn, __LINE__, kZEErrorInvalidDialkitApp, "InvalidDialkitApp", &made,
                                                 "Could not create bundle for dialkit app at %@", item.path()));
            return nullptr;
        }
        // An incompatible app is skipped, not refused. If it is the only one, the loop ends with
        // nothing held and the result is "not found", which still allows the 1.0 fallback.
        if (!app->isApplicableToKnownCorvaneVersion()) {
            ZELog(kZELogLevelNotice, kFn, "Ignoring Watch app at %@ because it's not compatible with a known Corvane version",
                  app->bundleURL().path());
            continue;
        }
        held = app;
    }
    if (!held) {
        platform::setError(error, notFound(kFn, __LINE__, "No Dialkit 2.0 app bundle found for app %@", identifier()));
        return nullptr;
    }
    // The flag is tested after the loop, so a second app is reported as a duplicate before a
    // missing key is noticed. This error is not "not found", so a 2.0 app without the flag does
    // not lead to a 1.0 search.
    if (!held->isDialkitApp()) {
        platform::setError(error, watchError(kFn, __LINE__, kZEErrorInvalidDialkitApp, "InvalidDialkitApp", nullptr,
                                             "Found Dialkit 2.0 app at %@ but it does not have a DQDialkitApp key set to true in its Info.plist",
                                             held->bundleURL().path()));
        return nullptr;
    }
    return held;
}

std::shared_ptr<ZEEmbeddedWatchBundle> ZEExecutableBundle::dialkitV2AppBundleWithError(platform::Error* error) {
    return cached(wk2AppBundle_, wk2AppBundleError_, error, [this](platform::Error* e) { return _searchDialkitV2App(e); });
}

// Reaches the 1.0 app through the extension that holds it. Results are kept at both levels: the
// extension caches its own search, and this bundle caches the app or error it got from there,
// including a failure to list the extensions.
std::shared_ptr<ZEEmbeddedWatchBundle> ZEExecutableBundle::dialkitV1AppBundleWithError(platform::Error* error) {
    return cached(wk1AppBundle_, wk1AppBundleError_, error, [this](platform::Error* e) -> std::shared_ptr<ZEEmbeddedWatchBundle> {
        auto extensions = addonKitBundlesWithError(e);
        if (!extensions)
            return nullptr;
        // The first Dialkit extension decides the outcome, even when its own search fails; later
        // extensions are not asked.
        for (const auto& extension : *extensions)
            if (extension->isDialkitExtension())
                return extension->dialkitAppBundleWithError(e);
        platform::setError(e, notFound("-[ZEExecutableBundle dialkitV1AppBundleWithError:]", __LINE__,
                                       "No Dialkit 1.0 app bundle found for app %@", identifier()));
        return nullptr;
    });
}

// Version 2.0 means "2.0, else 1.0", while version 1.0 looks only for a 1.0 app.
std::shared_ptr<ZEEmbeddedWatchBundle> ZEExecutableBundle::dialkitAppBundleForDQVersionOrEarler(uint8_t version,
                                                                                               platform::Error* error) {
    if (version == ZEDialkitVersion_2_0) {
        // The 2.0 error is held locally so that a "not found" does not reach the caller when the
        // 1.0 search then succeeds.
        platform::Error failure;
        auto app = dialkitV2AppBundleWithError(&failure);
        if (app)
            return app;
        // The domain is compared along with the code because error codes are only unique within
        // their domain. A broken or duplicated 2.0 app takes the path below and is not hidden by
        // an older app.
        if (failure.domain() == ZEInstallerErrorDomain && failure.code() == kZEErrorNoWatchAppBundle)
            return dialkitV1AppBundleWithError(error);
        platform::setError(error, std::move(failure));
        return nullptr;
    }
    if (version == ZEDialkitVersion_1_0)
        return dialkitV1AppBundleWithError(error);
    // ZEDialkitVersionNone ends here too, since only the two generations have a search.
    platform::setError(error, watchError("-[ZEExecutableBundle dialkitAppBundleForDQVersionOrEarler:error:]", __LINE__,
                                         kZEErrorGeneric, nullptr, nullptr, "Unknown Dialkit version enum value %hhu",
                                         version));
    return nullptr;
}

// Checks key names only and never looks at the values. The version is tested first, so an unknown
// one fails before the plist is loaded.
bool ZEExecutableBundle::hasOnlyAllowedDialkitAppInfoPlistKeysForDialkitVersion(uint8_t version, platform::Error* error) {
    static constexpr const char* kFn = "-[ZEExecutableBundle hasOnlyAllowedDialkitAppInfoPlistKeysForDialkitVersion:error:]";
    if (version != ZEDialkitVersion_1_0 && version != ZEDialkitVersion_2_0) {
        platform::setError(error, watchError(kFn, __LINE__, kZEErrorGeneric, nullptr, nullptr,
                                             "Unknown Dialkit version enum value %hhu", version));
        return false;
    }
    auto plist = ZELoadInfoPlist(bundleURL(), nullptr);
    if (!plist)
        return true;
    const int major = version == ZEDialkitVersion_1_0 ? 1 : 2;
    // Property-list keys are strings here, so only the key list can refuse one.
    for (const auto& [key, value] : *plist) {
        (void)value;
        // "WUBackgroundModes" is only in the extra list: for version 2.0 it passes, for version
        // 1.0 it is refused as "Dialkit v1 app has disallowed Info.plist key: WUBackgroundModes".
        bool allowed = std::find(kDialkitV1Keys.begin(), kDialkitV1Keys.end(), key) != kDialkitV1Keys.end() ||
                       (version == ZEDialkitVersion_2_0 &&
                        std::find(kDialkitV2ExtraKeys.begin(), kDialkitV2ExtraKeys.end(), key) != kDialkitV2ExtraKeys.end());
        if (allowed)
            continue;
        // The first refused key ends the check, so the error names one key even if several are not
        // allowed.
        platform::setError(error, watchError(kFn, __LINE__, kZEErrorDialkitAppIllegalInfoPlistKey,
                                             "DialkitAppIllegalInfoPlistKey", nullptr,
                                             "Dialkit v%d app has disallowed Info.plist key: %@", major, key));
        return false;
    }
    return true;
}

void ZEExecutableBundle::setBundleParentDirectoryURL(const FileURL& url) {
    ZEBundle::setBundleParentDirectoryURL(url);
    // Read after the base class has taken the new directory, so the held apps are given the
    // location that follows from it.
    const FileURL here = bundleURL();
    // Only apps already found are told. A search that has not run leaves a null pointer here, and
    // none is started.
    for (auto* app : {&wk1AppBundle_, &wk2AppBundle_})
        if (*app)
            (*app)->setBundleParentDirectoryURL(here);
}

// Finds the single 1.0 app directly inside the plugin, with no subdirectory, hence the nullopt
// passed as its place. Unlike the 2.0 search it makes no compatibility check, so each ".app" item
// counts towards the limit of one.
std::shared_ptr<ZEEmbeddedWatchBundle> ZEAddonKitPluginBundle::dialkitAppBundleWithError(platform::Error* error) {
    static constexpr const char* kFn = "-[ZEAddonKitPluginBundle dialkitAppBundleWithError:]";
    return cached(wk1App_, wk1AppError_, error, [this](platform::Error* e) -> std::shared_ptr<ZEEmbeddedWatchBundle> {
        // A listing failure goes to the caller and into the cache unchanged, without being wrapped
        // in an installer error.
        auto items = ZEFileManager::defaultManager().urlsForItemsInDirectoryAtURL(bundleURL(), true, e);
        if (!items)
            return nullptr;
        auto self = std::static_pointer_cast<ZEBundle>(shared_from_this());
        std::shared_ptr<ZEEmbeddedWatchBundle> held;
        for (const FileURL& item : *items) {
            const std::string name = item.lastPathComponent();
            if (pathExtensionOf(name) != "app")
                continue;
            // Tested before the second item is opened, so two apps are reported as duplicates even
            // if the second is not a valid bundle.
            if (held) {
                platform::setError(e, watchError(kFn, __LINE__, kZEErrorMultipleDialkitOneApps, "MultipleDialkitOneApps",
                                                 nullptr, "Found Dialkit 1.0 app named %@ in plugin %@ when we already found %@",
                                                 name, bundleURL().path(), held->bundleName()));
                return nullptr;
            }
            platform::Error made;
            held = initWithParentBundle<ZEEmbeddedWatchBundle>(self, std::nullopt, name, &made);
            if (!held) {
                platform::setError(e, watchError(kFn, __LINE__, kZEErrorInvalidDialkitApp, "InvalidDialkitApp", &made,
                                                 "Invalid Dialkit 1.0 app at %@", item.path()));
                return nullptr;
            }
        }
        if (!held) {
            platform::setError(e, notFound(kFn, __LINE__, "No Dialkit 1.0 app bundle found for app %@", identifier()));
            return nullptr;
        }
        if (!held->isDialkitApp()) {
            platform::setError(e, watchError(kFn, __LINE__, kZEErrorInvalidDialkitApp, "InvalidDialkitApp", nullptr,
                                             "Found Dialkit 1.0 app at %@ but it does not have a DQDialkitApp key set to true in its Info.plist",
                                             held->bundleURL().path()));
            return nullptr;
        }
        return held;
    });
}

// The plugin's own search result is a separate field that the base class does not update, so it is
// moved here, after the base call has settled this plugin's location.
void ZEAddonKitPluginBundle::setBundleParentDirectoryURL(const FileURL& url) {
    ZEExecutableBundle::setBundleParentDirectoryURL(url);
    if (wk1App_)
        wk1App_->setBundleParentDirectoryURL(bundleURL());
}

} // namespace installhelper
