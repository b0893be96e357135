#pragma once

#include "installhelper/codesigning/ZECodeSigningBundle.h"
#include "installhelper/codesigning/ZECodeSigningInfo.h"
#include "installhelper/executables/ZESignatureAgnosticHasher.h"
#include "platform/foundation/Error.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Validates one bundle's code signature through the policy library and keeps the result as
// a code-signing record. Every call into the library in the process is serialized.
class ZECodeSigningVerifier {
public:
    static std::shared_ptr<ZECodeSigningVerifier> codeSigningVerifierForBundle(
        std::shared_ptr<const ZECodeSigningBundle> bundle);
    explicit ZECodeSigningVerifier(std::shared_ptr<const ZECodeSigningBundle> bundle);

    const std::shared_ptr<const ZECodeSigningBundle>& bundle() const { return bundle_; }
    const std::shared_ptr<ZECodeSigningInfo>& signingInfo() const { return signingInfo_; }

    bool allowAdhocSigning() const { return allowAdhocSigning_; }
    void setAllowAdhocSigning(bool v) { allowAdhocSigning_ = v; }
    bool logResourceVerificationErrors() const { return logResourceVerificationErrors_; }
    void setLogResourceVerificationErrors(bool v) { logResourceVerificationErrors_ = v; }
    bool validateResources() const { return validateResources_; }
    void setValidateResources(bool v) { validateResources_ = v; }
    bool performOnlineAuthorization() const { return performOnlineAuthorization_; }
    void setPerformOnlineAuthorization(bool v) { performOnlineAuthorization_ = v; }
    bool validateUsingDetachedSignature() const { return validateUsingDetachedSignature_; }
    void setValidateUsingDetachedSignature(bool v) { validateUsingDetachedSignature_ = v; }
    bool verifyTrustCachePresence() const { return verifyTrustCachePresence_; }
    void setVerifyTrustCachePresence(bool v) { verifyTrustCachePresence_ = v; }

    bool performValidationWithError(platform::Error* error);
    // The options of the first validation, as the flags ask for it.
    platform::Dictionary _validationOptions() const;

    static std::optional<platform::Dictionary> _validateSignatureAndCopyInfoForURL(
        const platform::fs::FileURL& url, const platform::Dictionary& options,
        platform::Error* error);
    static std::string errorStringForJQVError(uint32_t code);
    std::optional<platform::Data> _loadSystemDetachedSignatureForBundleID(
        const std::optional<std::string>& bundleID, platform::Error* error) const;

    // Watch-app stubs: apart from its signature, every slice of the executable is a trusted
    // stub slice (from the reference stub in the bundle, or built in).
    static bool validateDialkitV1StubExecutableBundle(const ZECodeSigningBundle& bundle,
                                                      platform::Error* error);
    static bool validateDialkitV2StubExecutableBundle(const ZECodeSigningBundle& bundle,
                                                      platform::Error* error);
    static bool _validateBundleExecutable(const ZECodeSigningBundle& bundle,
                                          const platform::fs::FileURL& stubURL,
                                          const ZESignatureAgnosticHasher::Hashes& trustedHashes,
                                          const std::optional<std::string>& sectionName,
                                          const std::optional<std::string>& signingIdentifier,
                                          platform::Error* error);
    static bool _validateStubSignature(const platform::fs::FileURL& stubURL,
                                       const std::string& signingID, platform::Error* error);

    // The built-in trusted digests of each generation's stub.
    static const ZESignatureAgnosticHasher::Hashes& dialkitV1StubHashes();
    static const ZESignatureAgnosticHasher::Hashes& dialkitV2StubHashes();

private:
    bool buildSigningInfo(const platform::Dictionary& info, platform::Error* error);

    std::shared_ptr<const ZECodeSigningBundle> bundle_;
    std::shared_ptr<ZECodeSigningInfo> signingInfo_;
    bool allowAdhocSigning_ = false;
    bool logResourceVerificationErrors_ = true;
    bool validateResources_ = false;
    bool performOnlineAuthorization_ = false;
    bool validateUsingDetachedSignature_ = false;
    bool verifyTrustCachePresence_ = false;
};
