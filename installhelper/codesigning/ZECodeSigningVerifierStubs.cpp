// The watch-app stub check of the code-signing verifier.
#include "installhelper/codesigning/ZECodeSigningVerifier.h"

#include "installhelper/files/ZEFileManager.h"
#include "installhelper/utilities/ZEErrors.h"
#include "installhelper/utilities/ZELog.h"
#include "platform/foundation/Hex.h"
#include "platform/jqv/JQV.h"

#include <cstring>
#include <openssl/evp.h>
#include <set>

using installhelper::ZELog;
using platform::Error;
using platform::fs::FileURL;
using Hashes = ZESignatureAgnosticHasher::Hashes;

namespace {

constexpr const char* kValidateStub =
    "+[ZECodeSigningVerifier _validateBundleExecutable:againstStubAt:trustedHashes:sectionName:"
    "signingIdentifier:error:]";
constexpr const char* kValidateStubSignature =
    "+[ZECodeSigningVerifier _validateStubSignature:withSigningID:error:]";
constexpr const char* kStubPath = "_DialkitStub/DQ";
constexpr const char* kStubSectionName = "__dialkit";
constexpr const char* kStubSigningIdentifier = "com.velbin.DQ";

// Digests of the two generations' stubs (xosign's dialkit stub), CPU type 12, subtype 12.
struct TrustedStubDigest {
    int32_t cputype, cpusubtype;
    const char* base64;
};
constexpr TrustedStubDigest kDialkitV1Digests[] = {{12, 12, "4TiB4Gi/+jqytIY0ZcTyVqtLXWM="}};
constexpr TrustedStubDigest kDialkitV2Digests[] = {{12, 12, "rVQkyJolHcm9/18JXfAS+/lJk8Y="}};

platform::Data fromBase64(const char* text) {
    size_t length = std::strlen(text);
    platform::Data out(length / 4 * 3 + 3);
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text), int(length));
    out.resize(n < 0 ? 0 : size_t(n));
    while (length > 0 && text[--length] == '=' && !out.empty())
        out.pop_back();
    return out;
}

template <size_t N> Hashes hashesOf(const TrustedStubDigest (&rows)[N]) {
    Hashes hashes;
    for (const auto& row : rows)
        hashes[ZESignatureAgnosticHasher::packedNumberForCPUType(row.cputype, row.cpusubtype)] =
            fromBase64(row.base64);
    return hashes;
}

template <class... Args>
bool invalidStub(Error* error, const char* function, int line, const Error* cause,
                 const char* fmt, const Args&... args) {
    platform::Dictionary details = installhelper::ZELegacyDetails("InvalidStubExecutable");
    platform::setError(error, _CreateAndLogError(function, line, ZEInstallerErrorDomain,
                                                 installhelper::kZEErrorInvalidStubExecutable, cause,
                                                 &details, fmt, args...));
    return false;
}

std::string hexOf(const platform::Data& digest) {
    return "<" + platform::hexString(digest) + ">";
}

bool validateGeneration(const ZECodeSigningBundle& bundle, const Hashes& trusted, Error* error) {
    ZELog(kZELogLevelDebug, "+[ZECodeSigningVerifier validateDialkitStubExecutableBundle:error:]",
          "Validating executable at %@", bundle.executableURL().path());
    return ZECodeSigningVerifier::_validateBundleExecutable(
        bundle, bundle.bundleURL().URLByAppendingPathComponent(kStubPath), trusted,
        std::string(kStubSectionName), std::string(kStubSigningIdentifier), error);
}

} // namespace

const Hashes& ZECodeSigningVerifier::dialkitV1StubHashes() {
    static const auto* hashes = new Hashes(hashesOf(kDialkitV1Digests));
    return *hashes;
}

const Hashes& ZECodeSigningVerifier::dialkitV2StubHashes() {
    static const auto* hashes = new Hashes(hashesOf(kDialkitV2Digests));
    return *hashes;
}

bool ZECodeSigningVerifier::validateDialkitV1StubExecutableBundle(const ZECodeSigningBundle& bundle,
                                                                  Error* error) {
    return validateGeneration(bundle, dialkitV1StubHashes(), error);
}

bool ZECodeSigningVerifier::validateDialkitV2StubExecutableBundle(const ZECodeSigningBundle& bundle,
                                                                  Error* error) {
    return validateGeneration(bundle, dialkitV2StubHashes(), error);
}

bool ZECodeSigningVerifier::_validateStubSignature(const FileURL& stubURL,
                                                   const std::string& signingID, Error* error) {
    platform::Dictionary options{{kJQVValidationOptionValidateSignatureOnly, true},
                                 {kJQVValidationOptionUseSoftwareSigningCert, true}};
    Error validation;
    auto info = _validateSignatureAndCopyInfoForURL(stubURL, options, &validation);
    if (!info) {
        platform::setError(error, std::move(validation));
        return false;
    }
    auto byProfile = info->find(kJQVValidationInfoValidatedByProfile);
    if (byProfile != info->end() && byProfile->second.isNumber() && byProfile->second.asBool())
        return invalidStub(error, kValidateStubSignature, __LINE__, nullptr,
                           "Executable stub at %@ not signed by Velbin.", stubURL.path());
    auto id = info->find(kJQVValidationInfoSigningID);
    if (id == info->end() || !id->second.isString() || id->second.asString() != signingID)
        return invalidStub(error, kValidateStubSignature, __LINE__, nullptr,
                           "Executable stub at %@ had unexpected signing identifier '%@'; expected %@.",
                           stubURL.path(), id == info->end() ? platform::Value() : id->second,
                           signingID);
    return true;
}

// The stub's own digests, once its signature and its section are checked.
static std::optional<Hashes> stubHashes(const FileURL& stubURL,
                                        const std::optional<std::string>& sectionName,
                                        const std::string& signingIdentifier, Error* error) {
    Error cause;
    if (!ZECodeSigningVerifier::_validateStubSignature(stubURL, signingIdentifier, &cause)) {
        if (cause.domain() == ZEInstallerErrorDomain &&
            cause.code() == installhelper::kZEErrorInvalidStubExecutable)
            platform::setError(error, std::move(cause));
        else
            invalidStub(error, kValidateStub, __LINE__, &cause, "%@", cause.localizedDescription());
        return std::nullopt;
    }
    ZESignatureAgnosticHasher hasher(stubURL.path(), sectionName);
    if (!hasher.performHashWithError(&cause)) {
        invalidStub(error, kValidateStub, __LINE__, &cause, "Unable to compute hash for stub %@",
                    stubURL.path());
        return std::nullopt;
    }
    if (sectionName && !hasher.hasNamedSection()) {
        invalidStub(error, kValidateStub, __LINE__, nullptr, "Stub %@ does not have required section %@",
                    stubURL.path(), *sectionName);
        return std::nullopt;
    }
    ZELog(kZELogLevelDebug, kValidateStub, "Using trusted hashes from stub at %@", stubURL.path());
    return hasher.hashes();
}

bool ZECodeSigningVerifier::_validateBundleExecutable(const ZECodeSigningBundle& bundle,
                                                      const FileURL& stubURL,
                                                      const Hashes& trustedHashes,
                                                      const std::optional<std::string>& sectionName,
                                                      const std::optional<std::string>& signingIdentifier,
                                                      Error* error) {
    Hashes trusted = trustedHashes;
    if (stubURL && signingIdentifier &&
        installhelper::ZEFileManager::defaultManager().itemExistsAtURL(stubURL)) {
        auto fromStub = stubHashes(stubURL, sectionName, *signingIdentifier, error);
        if (!fromStub)
            return false;
        trusted = std::move(*fromStub);
    }
    std::string executable = bundle.executableURL().path();
    ZESignatureAgnosticHasher hasher(executable, std::nullopt);
    Error cause;
    if (!hasher.performHashWithError(&cause))
        return invalidStub(error, kValidateStub, __LINE__, &cause,
                           "Unable to compute hash for executable %@", executable);
    if (hasher.hashes().empty())
        return invalidStub(error, kValidateStub, __LINE__, nullptr,
                           "Unable to get hashes for executable %@", executable);
    std::set<uint64_t> unchecked;
    for (const auto& [key, digest] : hasher.hashes())
        unchecked.insert(key);
    for (const auto& [key, digest] : trusted) {
        auto found = hasher.hashes().find(key);
        if (found == hasher.hashes().end())
            continue;
        int32_t type = 0, subtype = 0;
        ZESignatureAgnosticHasher::unpackPackedCpuTypeAndSubType(key, &type, &subtype);
        if (found->second != digest)
            return invalidStub(error, kValidateStub, __LINE__, nullptr,
                               "Executable at %@ did not match stub hash for cputype %d cpusubtype "
                               "%d: %@ != %@",
                               executable, type, subtype, hexOf(digest), hexOf(found->second));
        unchecked.erase(key);
    }
    if (!unchecked.empty()) {
        platform::Array keys;
        for (uint64_t key : unchecked)
            keys.push_back(platform::Value(key));
        return invalidStub(error, kValidateStub, __LINE__, nullptr,
                           "Did not validate all slice hashes on executable %@; unchecked hashes: %@",
                           executable, platform::Value(keys));
    }
    return true;
}
