// The executable bundle's code-signing state, its record with crated, and the identifier
// conflicts with what is already installed.
#include "installhelper/bundles/ZEExecutableBundle.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "installhelper/codesigning/ZECodeSigningBundle.h"
#include "installhelper/codesigning/ZECodeSigningInfo.h"
#include "installhelper/codesigning/ZECodeSigningVerifier.h"
#include "installhelper/codesigning/ZEEntitlements.h"
#include "installhelper/config/ZEGlobalConfiguration.h"
#include "installhelper/containers/ZEContainer.h"
#include "installhelper/files/ZEFileManager.h"
#include "installhelper/utilities/ZEErrors.h"
#include "installhelper/utilities/ZELog.h"
#include "platform/containerclient/ContainerManagerClient.h"
#include "platform/devinfo/DeviceInformation.h"

namespace installhelper {

namespace cc = platform::containerclient;

namespace {

// What the verifier reads of the bundle, taken when it is made.
class SigningView : public ZECodeSigningBundle {
public:
    SigningView(FileURL bundle, std::optional<std::string> identifier, FileURL executable)
        : bundle_(std::move(bundle)), identifier_(std::move(identifier)), executable_(std::move(executable)) {}
    FileURL bundleURL() const override { return bundle_; }
    std::optional<std::string> identifier() const override { return identifier_; }
    FileURL executableURL() const override { return executable_; }

private:
    FileURL bundle_;
    std::optional<std::string> identifier_;
    FileURL executable_;
};

bool hasPrefix(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

bool beginsWithAny(const std::string& path, const std::vector<FileURL>& directories) {
    for (const FileURL& directory : directories)
        if (hasPrefix(path, directory.path()))
            return true;
    return false;
}

bool removableSystemApp(const std::shared_ptr<ZEBundle>& bundle) {
    return bundle && bundle->isRemovableSystemApp();
}

template <class... Args>
platform::Error conflictError(const char* format, const Args&... args) {
    platform::Dictionary details = ZELegacyDetails("BundleIDConflictWithOtherIdentifier");
    return _CreateAndLogError("-[ZEExecutableBundle hasNoConflictsWithOtherInstalledEntitiesForSigningInfo:error:]",
                              __LINE__, ZEInstallerErrorDomain, kZEErrorBundleIDConflictWithOtherIdentifier, nullptr,
                              &details, format, args...);
}

platform::Value entitlementsOf(const ZECodeSigningInfo& info) {
    return info.entitlements() ? platform::Value(*info.entitlements()) : platform::Value();
}

} // namespace

bool ZEExecutableBundle::_shouldValidateAsBuiltIn() {
    auto& configuration = ZEGlobalConfiguration::sharedInstance();
    const std::string p = bundleParentDirectoryURL().path();
    switch (bundleType()) {
    case kZEBundleTypeSystemApp:
        return p == configuration.systemAppsDirectory().path();
    case kZEBundleTypeInternalApp:
        return p == configuration.internalAppsDirectory().path();
    case kZEBundleTypeDiskImageApp:
        return p == configuration.developerAppsDirectory().path() ||
               hasPrefix(p, configuration.factoryMountDirectory().path());
    case kZEBundleTypeCoreServicesApp:
        return p == configuration.coreServicesDirectory().path();
    case kZEBundleTypeAppExtension:
    case kZEBundleTypeTUBEService: {
        std::vector<FileURL> directories = configuration.allFrameworksDirectories();
        for (const FileURL& d : {configuration.systemAppsDirectory(), configuration.coreServicesDirectory(),
                                 configuration.developerAppsDirectory(), configuration.factoryMountDirectory(),
                                 configuration.internalAppsDirectory()})
            directories.push_back(d);
        return beginsWithAny(p, directories);
    }
    case kZEBundleTypeFramework:
        return beginsWithAny(p, configuration.allFrameworksDirectories());
    default:
        return false;
    }
}

std::shared_ptr<ZECodeSigningInfo>
ZEExecutableBundle::codeSigningInfoByValidatingResources(bool validateResources, bool performOnlineAuthorization,
                                                         bool ignoringCachedSigningInfo,
                                                         bool checkingTrustCacheIfApplicable, platform::Error* error) {
    static constexpr const char* kFn = "-[ZEExecutableBundle codeSigningInfoByValidatingResources:performingOnlineAuthorization:ignoringCachedSigningInfo:checkingTrustCacheIfApplicable:error:]";
    const uint64_t state = codeSignatureVerificationState_;
    if ((state == kZECodeSigningStatePlaceholder || state == kZECodeSigningStateValidated) && !ignoringCachedSigningInfo) {
        ZELog(kZELogLevelDebug, kFn, "Returning previously obtained code signing info for %@", identifier());
        return codeSigningInfo_;
    }
    if (state == kZECodeSigningStateFailed || state == kZECodeSigningStateMismatchedIdentifier) {
        if (codeSigningInfoError_)
            platform::setError(error, *codeSigningInfoError_);
        return nullptr;
    }
    if (!ignoringCachedSigningInfo) {
        if (auto cached = _codeSigningInfoFromQRV()) {
            codeSigningInfo_ = cached;
            codeSignatureVerificationState_ = kZECodeSigningStateFromContainerManager;
            ZELog(kZELogLevelDebug, kFn, "Returning cached code signing info for %@", identifier());
            return cached;
        }
    }
    return _validateCodeSigning(validateResources, performOnlineAuthorization, checkingTrustCacheIfApplicable, error);
}

std::shared_ptr<ZECodeSigningInfo> ZEExecutableBundle::_validateCodeSigning(bool validateResources,
                                                                            bool performOnlineAuthorization,
                                                                            bool checkingTrustCache,
                                                                            platform::Error* error) {
    static constexpr const char* kFn = "-[ZEExecutableBundle codeSigningInfoByValidatingResources:performingOnlineAuthorization:ignoringCachedSigningInfo:checkingTrustCacheIfApplicable:error:]";
    const bool builtIn = _shouldValidateAsBuiltIn();
    if (builtIn && bundleType() == kZEBundleTypeFramework &&
        ZEFileManager::defaultManager().itemDoesNotExistAtURL(executableURL())) {
        codeSignatureVerificationState_ = kZECodeSigningStateFrameworkMissingExecutable;
        platform::setError(error, _CreateError(kFn, __LINE__, ZEInstallerErrorDomain, kZEErrorFrameworkMissingExecutable,
                                               nullptr, nullptr,
                                               "Built in framework is expectedly missing its bundle executable."));
        return nullptr;
    }
    if (isPlaceholder()) {
        platform::Value entitlements = ZECopyPlaceholderEntitlements(bundleURL());
        codeSignatureVerificationState_ = kZECodeSigningStatePlaceholder;
        codeSigningInfo_ = std::make_shared<ZECodeSigningInfo>(
            "Unsigned Placeholder", "Unsigned Placeholder", identifier(),
            entitlements.isDictionary() ? std::optional(entitlements.asDictionary()) : std::nullopt, true, true, false,
            true);
        return codeSigningInfo_;
    }
    auto verifier = ZECodeSigningVerifier::codeSigningVerifierForBundle(
        std::make_shared<SigningView>(bundleURL(), identifier(), executableURL()));
    if (!verifier) {
        platform::setError(error, _CreateAndLogError(kFn, __LINE__, ZEInstallerErrorDomain, kZEErrorGeneric, nullptr,
                                                     nullptr, "Failed to create verifier for executable %@",
                                                     bundleURL().path()));
        return nullptr;
    }
    if (validateResources)
        verifier->setValidateResources(true);
    if (performOnlineAuthorization)
        verifier->setPerformOnlineAuthorization(true);
    std::shared_ptr<ZEBundle> parent = parentBundle();
    bool internalOnly = false;
    const bool removable = isRemovableSystemApp();
    if (ZEGlobalConfiguration::sharedInstance().codeSigningEnforcementIsDisabled()) {
        verifier->setAllowAdhocSigning(true);
        verifier->setVerifyTrustCachePresence(false);
        verifier->setValidateUsingDetachedSignature(false);
        if (removable || removableSystemApp(parent))
            verifier->setValidateResources(false);
        internalOnly = !builtIn && !removable && !removableSystemApp(parent);
    } else if (removable) {
        ZELog(kZELogLevelDebug, kFn, "Validating %@ as removable system app", identifier());
        verifier->setAllowAdhocSigning(true);
        verifier->setValidateUsingDetachedSignature(true);
        verifier->setVerifyTrustCachePresence(true);
    } else if (removableSystemApp(parent)) {
        ZELog(kZELogLevelDebug, kFn, "Validating %@ as sub-bundle of removable system app", identifier());
        verifier->setAllowAdhocSigning(true);
        verifier->setValidateResources(false);
        verifier->setValidateUsingDetachedSignature(false);
        verifier->setVerifyTrustCachePresence(true);
    } else if (builtIn) {
        ZELog(kZELogLevelDebug, kFn, "Validating as built-in: %@", description());
        verifier->setAllowAdhocSigning(true);
        verifier->setVerifyTrustCachePresence(true);
        verifier->setValidateResources(false);
    } else if (QDGetBoolAnswer(platform::devinfo::kDevinfoRoleAdHocSigningAllowed)) {
        ZELog(kZELogLevelNotice, kFn, "Allowing possibly ad-hoc signed binary at path %@", bundleURL().path());
        verifier->setAllowAdhocSigning(true);
    }
    if (!checkingTrustCache)
        verifier->setVerifyTrustCachePresence(false);
    platform::Error failure;
    if (!verifier->performValidationWithError(&failure)) {
        codeSignatureVerificationState_ = kZECodeSigningStateFailed;
        codeSigningInfoError_ = failure;
        platform::setError(error, std::move(failure));
        return nullptr;
    }
    auto info = verifier->signingInfo();
    const auto signingIdentifier = info ? info->codeInfoIdentifier() : std::nullopt;
    if (info && signingIdentifier == identifier()) {
        codeSignatureVerificationState_ = kZECodeSigningStateValidated;
        codeSigningInfo_ = info;
        if (internalOnly && info->isAdHocSigned())
            ZELog(kZELogLevelNotice, kFn,
                  "INTERNAL-ONLY BEHAVIOR: allowing bundle at %@ despite its ad-hoc signature because boot-args allow it to be runnable.",
                  bundleURL().path());
        return info;
    }
    codeSignatureVerificationState_ = kZECodeSigningStateMismatchedIdentifier;
    platform::Dictionary details = ZELegacyDetails("MismatchedBundleIDSigningIdentifier");
    codeSigningInfoError_ = _CreateAndLogError(kFn, __LINE__, ZEInstallerErrorDomain,
                                               kZEErrorMismatchedBundleIDSigningIdentifier, nullptr, &details,
                                               "Code signing identifier (%@) does not match bundle identifier (%@) for %@",
                                               signingIdentifier, identifier(), bundleURL().path());
    // So that it cannot run; a link is never followed.
    const std::string path = executableURL().path();
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 || ::fchmod(fd, 0644) != 0)
        ZELog(kZELogLevelError, kFn, "Failed to remove execute permissions from bundle executable at %s : %s", path,
              std::strerror(errno));
    if (fd >= 0)
        ::close(fd);
    platform::setError(error, *codeSigningInfoError_);
    return nullptr;
}

bool ZEExecutableBundle::updateQRVWithCodeSigningInfoWithError(platform::Error* error) {
    static constexpr const char* kFn = "-[ZEExecutableBundle updateQRVWithCodeSigningInfoWithError:]";
    const uint64_t state = codeSignatureVerificationState_;
    if (state != kZECodeSigningStatePlaceholder && state != kZECodeSigningStateValidated) {
        ZELog(kZELogLevelError, kFn, "Not pushing signing info to QRV because state was %lu",
              static_cast<unsigned long>(state));
        return true;
    }
    const uint8_t type = bundleType();
    if (type < 1 || type > 7 || !codeSigningInfo_)
        return true;
    const bool placeholder = isPlaceholder();
    platform::Dictionary options{{"com.velbin.Hullkeeper.DataContainerClass", dataContainerContentClass()}};
    if (type == kZEBundleTypeAppExtension && parentBundleID())
        options["com.velbin.Hullkeeper.ParentBundleID"] = *parentBundleID();
    if (placeholder)
        options["com.velbin.Hullkeeper.PlaceholderEntitlements"] = true;
    platform::Dictionary record = codeSigningInfo_->dictionaryRepresentation();
    ZELog(kZELogLevelDebug, kFn, "Updating QRV with signing info for %@ : %@; options %@", identifier(),
          platform::Value(record), platform::Value(options));
    const std::string id = identifier().value_or("");
    const uint64_t result = cc::container_set_code_signing_info_for_identifier(id.c_str(), record, options);
    if (result == cc::kContainerErrorSuccess)
        return true;
    platform::Error cause = cc::QRVError(result);
    platform::setError(error, _CreateAndLogError(kFn, __LINE__, ZEInstallerErrorDomain, kZEErrorCodeSigningInfoStoreFailed,
                                                 &cause, nullptr,
                                                 "Failed to set code signing info with QRV for %@, isPlaceholder: %c",
                                                 id, placeholder ? 'Y' : 'N'));
    return false;
}

std::shared_ptr<ZECodeSigningInfo> ZEExecutableBundle::_codeSigningInfoFromQRV() {
    static constexpr const char* kFn = "-[ZEExecutableBundle _codeSigningInfoFromQRV]";
    const uint8_t type = bundleType();
    if (type < 1 || type > 7)
        return nullptr;
    const std::string id = identifier().value_or("");
    uint64_t code = 0;
    auto record = cc::container_copy_code_signing_info_for_identifier(id.c_str(), &code);
    if (!record) {
        if (code != cc::kContainerErrorNotFound)
            ZELog(kZELogLevelError, kFn, "Failed to get code signing info for %@: %llu", id,
                  static_cast<unsigned long long>(code));
        return nullptr;
    }
    if (!record->isDictionary()) {
        ZELog(kZELogLevelError, kFn, "Got non-dictionary response from QRV: %@", *record);
        return nullptr;
    }
    return ZECodeSigningInfo::initWithDictionaryRepresentation(*record);
}

bool ZEExecutableBundle::_hasNoConflictWithSystemAppsForSigningInfo(const ZECodeSigningInfo& info,
                                                                    platform::Error* error) {
    static constexpr const char* kFn = "-[ZEExecutableBundle _hasNoConflictWithSystemAppsForSigningInfo:error:]";
    auto& configuration = ZEGlobalConfiguration::sharedInstance();
    const std::string id = identifier().value_or("");
    const std::string kindOfBundle = bundleTypeDescription();
    auto test = [&](const std::set<std::string>& identifiers, const char* kind) {
        if (!identifiers.count(id))
            return true;
        platform::setError(error, conflictError("Identifier %@ is a %@, so we can't install %@ with that same identifier.",
                                                id, kind, kindOfBundle));
        return false;
    };
    auto testChildren = [&] {
        return test(configuration.systemAppPlaceholderTUBEServiceBundleIDs(), "System App TUBE Service") &&
               test(configuration.systemAppPlaceholderPluginBundleIDs(), "System App Extension");
    };
    if (bundleType() == kZEBundleTypeSystemApp && ZEHasSystemApplicationEntitlement(entitlementsOf(info))) {
        ZELog(kZELogLevelNotice, kFn,
              "Exempting %@ from System App bundle ID conflict check because it has the System App entitlement", id);
        return testChildren();
    }
    if (!test(configuration.systemAppPlaceholderBundleIDs(), "System App"))
        return false;
    if (auto parent = std::dynamic_pointer_cast<ZEExecutableBundle>(parentBundle())) {
        auto parentInfo = parent->codeSigningInfoByValidatingResources(false, false, false, false, nullptr);
        if (parentInfo && ZEHasSystemApplicationEntitlement(entitlementsOf(*parentInfo))) {
            ZELog(kZELogLevelNotice, kFn,
                  "Exempting %@ from System App TUBE Service & Extension bundle ID conflict checks because the parent bundle has the System App entitlement",
                  id);
            return true;
        }
    }
    return testChildren();
}

bool ZEExecutableBundle::_hasNoConflictInDataContainers(const std::string& id, uint64_t contentClass,
                                                        const char* kind, platform::Error* error) {
    platform::Error failure;
    auto found = QRVContainer::containerWithIdentifier(contentClass, id, false, nullptr, &failure);
    if (found) {
        platform::setError(error, conflictError("%@ with identifier %@ is already installed, so we can't install %@ with that same identifier.",
                                                kind, id, bundleTypeDescription()));
        return false;
    }
    if (ZEIsContainerNotFound(failure))
        return true;
    platform::setError(error, _CreateAndLogError("-[ZEExecutableBundle hasNoConflictsWithOtherInstalledEntitiesForSigningInfo:error:]",
                                                 __LINE__, ZEInstallerErrorDomain, kZEErrorGeneric, &failure, nullptr,
                                                 "Unable to check if %@ with bundle identifier %@ is already installed.",
                                                 kind, id));
    return false;
}

bool ZEExecutableBundle::hasNoConflictsWithOtherInstalledEntitiesForSigningInfo(const ZECodeSigningInfo& info,
                                                                                platform::Error* error) {
    struct Kind {
        uint64_t contentClass;
        const char* name;
    };
    const uint8_t type = bundleType();
    Kind first{};
    Kind second{};
    bool builtInTest = false;
    switch (type) {
    case kZEBundleTypeSystemApp:
    case kZEBundleTypeInternalApp:
    case kZEBundleTypeDiskImageApp:
    case kZEBundleTypeUserApp:
        first = {6, "VPN Plugin"};
        second = {4, "App Extension"};
        break;
    case kZEBundleTypeVPNPlugin:
        first = {2, "App"};
        second = {4, "App Extension"};
        builtInTest = true;
        break;
    case kZEBundleTypeAppExtension:
        first = {2, "App"};
        second = {6, "VPN plugin"};
        builtInTest = true;
        break;
    case kZEBundleTypeFramework:
    case kZEBundleTypeTUBEService:
    case kZEBundleTypeEmbeddedWatchApp:
        return true;
    default:
        platform::setError(error, _CreateAndLogError("-[ZEExecutableBundle hasNoConflictsWithOtherInstalledEntitiesForSigningInfo:error:]",
                                                     __LINE__, ZEInstallerErrorDomain, kZEErrorGeneric, nullptr, nullptr,
                                                     "Don't know how to check bundle %@ for conflicts.", description()));
        return false;
    }
    const std::string id = identifier().value_or("");
    const auto& signing = info.codeInfoIdentifier();
    if (!_hasNoConflictInDataContainers(id, first.contentClass, first.name, error) ||
        !_hasNoConflictWithSystemAppsForSigningInfo(info, error) ||
        (signing && !_hasNoConflictInDataContainers(*signing, first.contentClass, first.name, error)) ||
        !_hasNoConflictInDataContainers(id, second.contentClass, second.name, error) ||
        (signing && !_hasNoConflictInDataContainers(*signing, second.contentClass, second.name, error)))
        return false;
    if (!builtInTest)
        return true;
    const auto builtIn = ZEGlobalConfiguration::sharedInstance().builtInApplicationBundleIDs();
    for (const auto* candidate : {&id, signing ? &*signing : nullptr}) {
        if (candidate && builtIn.count(*candidate)) {
            platform::setError(error, conflictError("%@ with identifier %@ is already installed, so we can't install %@ with that same identifier.",
                                                    "App", *candidate, bundleTypeDescription()));
            return false;
        }
    }
    return true;
}

} // namespace installhelper
