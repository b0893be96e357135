#include "workspace/WSValidation.h"

#include "installhelper/bundles/ZEAddonKitPluginBundle.h"
#include "installhelper/codesigning/ZECodeSigningInfo.h"
#include "installhelper/config/ZEGlobalConfiguration.h"
#include "installhelper/executables/ZEXOArchitecture.h"
#include "installhelper/utilities/ZEErrors.h"

namespace workspaced {

using installhelper::ZEBundle;
using installhelper::ZEExecutableBundle;
using platform::Error;
using platform::fs::FileURL;

namespace {

constexpr const char* kFn = "WSValidateApplication";

bool checkArchitecture(ZEExecutableBundle& bundle, Error* error) {
    return ZEXOFileMatchesMyArchitecture(bundle.executableURL().path().c_str(), error);
}

bool checkOSVersion(ZEExecutableBundle& bundle, Error* error) {
    return bundle.isApplicableToCurrentOSVersionWithError(error);
}

bool checkDeviceFamily(ZEExecutableBundle& bundle, Error* error) {
    return bundle.isApplicableToCurrentDeviceFamilyWithError(error);
}

bool checkCapabilities(ZEExecutableBundle& bundle, Error* error) {
    return bundle.isApplicableToCurrentDeviceCapabilitiesWithError(error);
}

bool checkThinning(ZEExecutableBundle& bundle, Error* error) {
    return bundle.thinningMatchesCurrentDeviceWithError(error);
}

// A watch app carries only the Info.plist keys its generation allows.
bool checkWatchAppKeys(ZEExecutableBundle& bundle, Error* error) {
    if (!bundle.isDialkitApp())
        return true;
    return bundle.hasOnlyAllowedDialkitAppInfoPlistKeysForDialkitVersion(bundle.dialkitVersion(), error);
}

bool isApp(ZEExecutableBundle& bundle) {
    const uint8_t type = bundle.bundleType();
    return type >= installhelper::kZEBundleTypeSystemApp && type <= installhelper::kZEBundleTypeUserApp;
}

// The library tests built-in app identifiers only for extensions and VPN plug-ins (after
// their signature); an app never takes one either.
bool checkBuiltInAppIdentifier(ZEExecutableBundle& bundle, Error* error) {
    if (!isApp(bundle))
        return true;
    const std::string id = bundle.identifier().value_or("");
    auto builtIn = installhelper::ZEGlobalConfiguration::sharedInstance().builtInApplicationBundleIDs();
    if (!builtIn.contains(id))
        return true;
    const platform::Dictionary details =
        installhelper::ZELegacyDetails("BundleIDConflictWithOtherIdentifier");
    platform::setError(
        error, _CreateAndLogError(kFn, __LINE__, ZEInstallerErrorDomain,
                                  installhelper::kZEErrorBundleIDConflictWithOtherIdentifier,
                                  nullptr, &details,
                                  "%@ with identifier %@ is already installed, so we can't install "
                                  "%@ with that same identifier.",
                                  std::string("App"), id, bundle.bundleTypeDescription()));
    return false;
}

// The rules each bundle passes before its signature is checked, in order.
using Rule = bool (*)(ZEExecutableBundle&, Error*);
constexpr Rule kBundleRules[] = {
    checkArchitecture, checkOSVersion, checkDeviceFamily, checkCapabilities, checkThinning,
    checkWatchAppKeys, checkBuiltInAppIdentifier,
};

// The signature with its resources, validated afresh (a record crated keeps for an earlier
// install of the identifier vouches for nothing here), then no identifier it claims taken.
bool validateSignature(ZEExecutableBundle& bundle, std::shared_ptr<ZECodeSigningInfo>* info,
                       Error* error) {
    *info = bundle.codeSigningInfoByValidatingResources(true, false, true, true, error);
    if (!*info)
        return false;
    return bundle.hasNoConflictsWithOtherInstalledEntitiesForSigningInfo(**info, error);
}

bool checkBundleRules(ZEExecutableBundle& bundle, Error* error) {
    for (Rule rule : kBundleRules)
        if (!rule(bundle, error))
            return false;
    return true;
}

bool validateSigning(const std::shared_ptr<ZEExecutableBundle>& bundle, WSValidatedBundle* out,
                     Error* error) {
    // The profile that vouches for the signature comes with the bundle.
    bundle->installEmbeddedProvisioningProfileWithProgress({});
    out->bundle = bundle;
    return validateSignature(*bundle, &out->signingInfo, error);
}

} // namespace

bool WSValidateApplication(const FileURL& appURL, WSValidatedApp* out, Error* error) {
    auto app = ZEBundle::initWithBundleURL<ZEExecutableBundle>(appURL, error);
    if (!app || !checkBundleRules(*app, error))
        return false;
    // Each extension's own metadata, then the rules on the set of them.
    if (!app->validatePluginMetadataWithError(error))
        return false;
    auto extensions = app->addonKitBundlesWithError(error);
    if (!extensions)
        return false;
    for (const auto& extension : *extensions)
        if (!checkBundleRules(*extension, error))
            return false;
    if (!validateSigning(app, &out->app, error))
        return false;
    for (const auto& extension : *extensions) {
        WSValidatedBundle validated;
        if (!validateSigning(extension, &validated, error))
            return false;
        out->extensions.push_back(std::move(validated));
    }
    return true;
}

} // namespace workspaced
