/*
 * Validates the code signature of a bundle and turns the result into a ZECodeSigningInfo. The
 * settings of the verifier become validation options, a first pass checks the signature, and an
 * optional second pass checks the resources against a detached signature loaded from the system
 * directory. The signing information is built from the first pass alone and stored only when each
 * step has succeeded. Validations in this process run one at a time behind a shared mutex.
 */
#include "installhelper/codesigning/ZECodeSigningVerifier.h"

#include "installhelper/config/ZEGlobalConfiguration.h"
#include "installhelper/utilities/ZEErrors.h"
#include "installhelper/utilities/ZEHighResourceUsageScope.h"
#include "installhelper/utilities/ZELog.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/jqv/Certificate.h"
#include "platform/jqv/JQV.h"
#include "platform/jqv/SignatureBlob.h"
#include "platform/stats/TYClient.h"
#include "shared/installutilities/ZEValueHelpers.h"

#include <cstring>
#include <mutex>

using installhelper::ZELog;
using platform::Dictionary;
using platform::Error;
using platform::Value;

namespace {

constexpr const char* kPerform = "-[ZECodeSigningVerifier performValidationWithError:]";
constexpr const char* kValidate =
    "+[ZECodeSigningVerifier _validateSignatureAndCopyInfoForURL:withOptions:error:]";
constexpr const char* kLoadDetached =
    "-[ZECodeSigningVerifier _loadSystemDetachedSignatureForBundleID:error:]";
constexpr const char* kXRRInstallCounterKey = "com.velbin.Berthkit.XRRInstallCounter";

// One mutex serves all verifier objects. It is never deleted, so a validation still running at
// exit does not meet a destroyed lock.
std::mutex& validationMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

// Carries the raw validation result next to the legacy error name, so a caller can read the number
// without parsing the message.
Dictionary verificationDetails(uint32_t result) {
    return {{installhelper::kZELegacyErrorStringKey, "ApplicationVerificationFailed"},
            {ZELibJQVErrorNumberKey, uint64_t(result)}};
}

// The result is always false, so a function returning bool can report and leave in one statement;
// those returning an optional ignore it and return nullopt themselves.
template <class... Args>
bool verificationFailed(Error* error, const char* function, int line, uint32_t result,
                        const char* fmt, const Args&... args) {
    Dictionary details = verificationDetails(result);
    platform::setError(error, _CreateAndLogError(function, line, ZEInstallerErrorDomain,
                                                 installhelper::kZEErrorApplicationVerificationFailed,
                                                 nullptr, &details, fmt, args...));
    return false;
}

bool flag(const Dictionary& info, const char* key) {
    auto it = info.find(key);
    return it != info.end() && shared::ZEBooleanValue(it->second, false);
}

// The file's name must stay a name: the identifier comes from the bundle.
bool isPlainName(const std::string& name) {
    // "com.example.app" passes, while "a/b" and ".." do not. A null character is refused because C
    // file calls would end the path there.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace

std::shared_ptr<ZECodeSigningVerifier> ZECodeSigningVerifier::codeSigningVerifierForBundle(
    std::shared_ptr<const ZECodeSigningBundle> bundle) {
    return std::make_shared<ZECodeSigningVerifier>(std::move(bundle));
}

ZECodeSigningVerifier::ZECodeSigningVerifier(std::shared_ptr<const ZECodeSigningBundle> bundle)
    : bundle_(std::move(bundle)) {}

// One 32-bit result can hold a JQV error or a wrapped POSIX error. The POSIX number has to be
// unpacked with errorCode before strerror can name it; a code of neither kind is printed in hex,
// for example 31 as "Unknown error: 0x1f".
std::string ZECodeSigningVerifier::errorStringForJQVError(uint32_t code) {
    namespace jqv = platform::jqv;
    if (jqv::isJQVError(code))
        return JQVCopyErrorStringForErrorCode(code);
    if (jqv::isPOSIXError(code)) {
        int errnum = int(jqv::errorCode(code));
        return platform::log::format("POSIX error %d (%s)", errnum, std::strerror(errnum));
    }
    return platform::log::format("Unknown error: 0x%x", code);
}

std::optional<Dictionary> ZECodeSigningVerifier::_validateSignatureAndCopyInfoForURL(
    const platform::fs::FileURL& url, const Dictionary& options, Error* error) {
    std::optional<Dictionary> info;
    uint32_t result = 0;
    {
        // The inner block holds the lock and the resource scope for the validation call only, so
        // building and logging an error does not delay other validations.
        std::lock_guard lock(validationMutex());
        installhelper::ZEHighResourceUsageScope highUsage;
        result = JQVValidateSignatureAndCopyInfo(url.path(), options, &info);
    }
    if (result != 0) {
        verificationFailed(error, kValidate, __LINE__, result,
                           "Failed to verify code signature of %@ : 0x%08x (%@)", url.path(), result,
                           errorStringForJQVError(result));
        return std::nullopt;
    }
    // A zero result without a dictionary is still a failure, since the callers depend on the info;
    // kJQVErrorResultsUnusable stands in for the missing error number.
    if (!info) {
        verificationFailed(error, kValidate, __LINE__, kJQVErrorResultsUnusable,
                           "Failed to get info dictionary from JQVValidateSignatureAndCopyInfo when "
                           "verifying %@",
                           url.path());
        return std::nullopt;
    }
    return info;
}

std::optional<platform::Data> ZECodeSigningVerifier::_loadSystemDetachedSignatureForBundleID(
    const std::optional<std::string>& bundleID, Error* error) const {
    auto& configuration = installhelper::ZEGlobalConfiguration::sharedInstance();
    std::string directory = configuration.systemAppDetachedSignaturesDirectory().path();
    // Built even for a missing or refused identifier, because the error message below reports it.
    std::string path = directory + "/" + bundleID.value_or("");
    // The file is read only when the identifier is a plain file name, and with kMaxSignatureSize
    // as the limit. Otherwise an EINVAL error takes the place of the read, so both cases share the
    // error handling below.
    platform::Result<std::string> bytes =
        bundleID && isPlainName(*bundleID)
            ? platform::readFile(path, platform::jqv::kMaxSignatureSize)
            : platform::Result<std::string>(
                  Error::posix(EINVAL, "a bundle identifier that is not a file name"));
    if (bytes)
        return platform::Data(bytes->begin(), bytes->end());
    platform::setError(error, _CreateAndLogError(kLoadDetached, __LINE__, ZEInstallerErrorDomain,
                                                 installhelper::kZEErrorDetachedSignatureLoadFailed,
                                                 &bytes.error(), nullptr,
                                                 "Could not load detached signature data for %@ from %@",
                                                 bundleID, path));
    return std::nullopt;
}

Dictionary ZECodeSigningVerifier::_validationOptions() const {
    // Resources are part of this pass only when they are wanted and no detached signature is used.
    // With a detached signature the first pass covers the signature alone, and
    // performValidationWithError checks the resources in a second one.
    bool signatureOnly = !validateResources_ || validateUsingDetachedSignature_;
    Dictionary options{{kJQVValidationOptionValidateSignatureOnly, signatureOnly},
                       {kJQVValidationOptionLogResourceErrors, logResourceVerificationErrors_},
                       {kJQVValidationOptionAllowAdHocSigning, allowAdhocSigning_},
                       {kJQVValidationOptionOnlineAuthorization, performOnlineAuthorization_}};
    if (verifyTrustCachePresence_)
        options[kJQVValidationOptionTrustCacheOnly] = true;
    return options;
}

bool ZECodeSigningVerifier::performValidationWithError(Error* error) {
    // Must come before the options are built, and buildSigningInfo reads the flag again to accept
    // a missing certificate. The change stays in the object, so later validations by this verifier
    // allow ad hoc signing too.
    if (verifyTrustCachePresence_)
        allowAdhocSigning_ = true;
    platform::fs::FileURL url = bundle_->bundleURL();
    Dictionary options = _validationOptions();
    ZELog(kZELogLevelDebug, kPerform, "Verifying signature of %@ with options %@", url.path(),
          Value(options));
    auto info = _validateSignatureAndCopyInfoForURL(url, options, error);
    if (!info)
        return false;
    // Without validateResources_ the detached signature is not even loaded, because the first pass
    // has already checked all that was asked for.
    if (validateResources_ && validateUsingDetachedSignature_) {
        auto detached = _loadSystemDetachedSignatureForBundleID(bundle_->identifier(), error);
        if (!detached)
            return false;
        ZELog(kZELogLevelDebug, kPerform, "Verifying resources using detached signature for %@",
              url.path());
        // These options do not follow the verifier's settings, apart from error logging: ad hoc
        // signing and online authorization are off here even if the first pass allowed them.
        Dictionary resources{{kJQVValidationOptionValidateSignatureOnly, false},
                             {kJQVValidationOptionLogResourceErrors, logResourceVerificationErrors_},
                             {kJQVValidationOptionAllowAdHocSigning, false},
                             {kJQVValidationOptionOnlineAuthorization, false},
                             {kJQVValidationOptionDetachedSignature, *detached},
                             {kJQVValidationOptionUseSoftwareSigningCert, true}};
        // Only success or failure counts here; the info dictionary of this pass is dropped and the
        // summary uses that of the first.
        if (!_validateSignatureAndCopyInfoForURL(url, resources, error))
            return false;
    }
    return buildSigningInfo(*info, error);
}

// Some missing values are only logged, namely the profile flag, identifier and entitlements. A
// missing signer ends in an error unless ad hoc signing is allowed. signingInfo_ is assigned last,
// so a failure leaves its earlier value in place.
bool ZECodeSigningVerifier::buildSigningInfo(const Dictionary& info, Error* error) {
    std::string path = bundle_->bundleURL().path();
    auto find = [&](const char* key) -> const Value* {
        auto it = info.find(key);
        return it == info.end() ? nullptr : &it->second;
    };
    const Value* byProfile = find(kJQVValidationInfoValidatedByProfile);
    // A value that is not a number counts as false. The log line below is skipped when ad hoc
    // signing is allowed.
    bool validatedByProfile = byProfile && byProfile->isNumber() && byProfile->asBool();
    if ((!byProfile || !byProfile->isNumber()) && !allowAdhocSigning_)
        ZELog(kZELogLevelError, kPerform, "Could not extract validated by profile key for %@", path);
    std::optional<std::string> identifier;
    if (const Value* id = find(kJQVValidationInfoSigningID); id && id->isString())
        identifier = id->asString();
    else
        ZELog(kZELogLevelError, kPerform, "Could not get code info identifier from %@", path);
    std::optional<Dictionary> entitlements;
    if (const Value* e = find(kJQVValidationInfoEntitlements); e && e->isDictionary())
        entitlements = e->asDictionary();
    else
        ZELog(kZELogLevelDebug, kPerform, "Could not get entitlements from %@", path);

    std::optional<std::string> identity, organization;
    bool adHoc = false;
    const Value* certificate = find(kJQVValidationInfoSignerCertificate);
    // With ad hoc signing allowed, a missing certificate marks the code as ad hoc signed, and
    // identity and organization stay empty. A certificate that is present must yield both,
    // whatever the setting.
    if (!certificate || !certificate->isData()) {
        if (!allowAdhocSigning_)
            return verificationFailed(error, kPerform, __LINE__, kJQVErrorResultsUnusable,
                                      "Failed to extract signer identity from %@", path);
        adHoc = true;
    } else {
        auto cert = platform::jqv::Certificate::createWithData(certificate->asData());
        if (!cert)
            return verificationFailed(error, kPerform, __LINE__, kJQVErrorResultsUnusable,
                                      "Could not create certificate from data for %@", path);
        identity = cert->subjectSummary();
        if (!identity)
            return verificationFailed(error, kPerform, __LINE__, kJQVErrorResultsUnusable,
                                      "Could not extract signer identity for %@", path);
        auto organizations = cert->organizations();
        if (organizations.empty())
            return verificationFailed(error, kPerform, __LINE__, kJQVErrorResultsUnusable,
                                      "Could not extract signer organizations for %@", path);
        // Several organizations are not an error: for ["A", "B"] the choice is logged and "A" is
        // kept.
        if (organizations.size() > 1)
            ZELog(kZELogLevelNotice, kPerform,
                  "Multiple signer organizations found for %@; picking the first one of %@", path,
                  Value(platform::Array(organizations.begin(), organizations.end())));
        organization = organizations.front();
    }
    // Counted only after the signer checks have passed, so a validation that failed above does not
    // raise the counter.
    bool universal = flag(info, kJQVValidationInfoValidatedByUniversalProfile);
    if (universal)
        TYClientAddValueForScalarKey(kXRRInstallCounterKey, 1);
    // The universal flag becomes validatedByXRR and the local-profile flag becomes
    // validatedByFreeProfile.
    signingInfo_ = std::make_shared<ZECodeSigningInfo>(
        identity, organization, identifier, entitlements, validatedByProfile, universal, adHoc,
        flag(info, kJQVValidationInfoValidatedByLocalProfile));
    return true;
}
