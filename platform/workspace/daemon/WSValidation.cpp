#include "platform/workspace/daemon/WSValidation.h"

#include "installhelper/codesigning/ZECodeSigningBundle.h"
#include "installhelper/codesigning/ZECodeSigningVerifier.h"
#include "installhelper/config/ZEGlobalConfiguration.h"
#include "installhelper/executables/ZEXOArchitecture.h"
#include "installhelper/utilities/ZEErrors.h"

#include <functional>

namespace workspaced {

using installhelper::ZEBundle;
using installhelper::ZEExecutableBundle;
using platform::Error;
using platform::fs::FileURL;

namespace {

constexpr const char* kFn = "WSValidateApplication";

// What the verifier reads of an executable bundle.
class SigningView : public ZECodeSigningBundle {
public:
    explicit SigningView(std::shared_ptr<ZEExecutableBundle> bundle) : bundle_(std::move(bundle)) {}
    FileURL bundleURL() const override { return bundle_->bundleURL(); }
    std::optional<std::string> identifier() const override { return bundle_->identifier(); }
    FileURL executableURL() const override { return bundle_->executableURL(); }

private:
    std::shared_ptr<ZEExecutableBundle> bundle_;
};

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

// Until the library's full conflict checks are linked here: an identifier of a built-in app
// is never taken by an install.
bool checkConflicts(ZEExecutableBundle& bundle, Error* error) {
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
    checkConflicts,
};

bool validateSignature(const std::shared_ptr<ZEExecutableBundle>& bundle,
                       std::shared_ptr<ZECodeSigningInfo>* info, Error* error) {
    auto verifier =
        ZECodeSigningVerifier::codeSigningVerifierForBundle(std::make_shared<SigningView>(bundle));
    verifier->setValidateResources(true);
    if (!verifier->performValidationWithError(error))
        return false;
    *info = verifier->signingInfo();
    return true;
}

bool validateBundle(const std::shared_ptr<ZEExecutableBundle>& bundle, WSValidatedBundle* out,
                    Error* error) {
    for (Rule rule : kBundleRules)
        if (!rule(*bundle, error))
            return false;
    // The profile that vouches for the signature comes with the bundle.
    bundle->installEmbeddedProvisioningProfileWithProgress({});
    out->bundle = bundle;
    return validateSignature(bundle, &out->signingInfo, error);
}

bool isExtension(const FileURL& item) {
    return item.lastPathComponent().ends_with(".appex");
}

} // namespace

bool WSValidateApplication(const FileURL& appURL, WSValidatedApp* out, Error* error) {
    auto app = ZEBundle::initWithBundleURL<ZEExecutableBundle>(appURL, error);
    if (!app || !validateBundle(app, &out->app, error))
        return false;
    auto extensions =
        ZEBundle::bundlesInParentBundle<ZEExecutableBundle>(app, "PlugIns", isExtension, error);
    if (!extensions)
        return false;
    for (const auto& extension : *extensions) {
        WSValidatedBundle validated;
        if (!validateBundle(extension, &validated, error))
            return false;
        out->extensions.push_back(std::move(validated));
    }
    return true;
}

} // namespace workspaced
