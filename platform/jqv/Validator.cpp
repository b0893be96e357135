/*
 * Decides whether a bundle or a bare executable may be accepted, and describes its signature in an
 * info dictionary. Validator::validate finds the executable, parses it, decodes its signature, and
 * compares code and resources with the signed content before evaluateTrust asks who vouches for
 * that content. The order matters: the trust steps judge only the signature's content, so the hash
 * checks must first tie that content to the files on disk. The first failing step ends the
 * validation, and resultCodeForError turns its error into the number
 * JQVValidateSignatureAndCopyInfo returns.
 */
#include "platform/jqv/Validator.h"

#include "platform/devinfo/DeviceInformation.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/JXException.h"
#include "platform/foundation/PropertyList.h"
#include "platform/jqv/JQV.h"
#include "platform/jqv/ResourceSeal.h"
#include "platform/jqv/SignatureBlob.h"
#include "platform/jqv/TrustStore.h"
#include "platform/jqv/XOImage.h"
#include "platform/log/Logger.h"
#include "platform/simkernel/KernelFacilities.h"

#include <cerrno>
#include <sys/stat.h>

namespace platform::jqv {

namespace {

// The executable is read into memory whole, so this also bounds the memory one validation takes
// for it.
constexpr size_t kMaxExecutableSize = 1u << 30;
constexpr const char* kBundleExecutableKey = "BQBundleExecutable";
constexpr const char* kInfoPlistName = "Info.plist";

const log::Logger& logger() {
    static const auto* log = new log::Logger("com.velbin.jqv", "validation");
    return *log;
}

// A missing key or a value that is not a number reads as false; a number is true unless it is
// zero, so 0.5 sets the flag.
bool flag(const Dictionary& options, const char* key) {
    auto it = options.find(key);
    if (it == options.end() || !it->second.isNumber())
        return false;
    return it->second.isBool() ? it->second.asBool() : it->second.asDouble() != 0;
}

struct Target {
    std::string executablePath;
    std::string bundlePath; // empty for a bare executable
    std::string executableName;
};

// Keeps the executable directly inside the bundle, as a name like "../Other/tool" would lead out
// of it. A NUL is refused because c_str() would end the path there, and the file opened would
// differ from the name checked.
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

Result<Target> resolveTarget(const std::string& path) {
    struct stat st;
    // stat follows links, so the path passed in may itself be a link to a bundle or an executable.
    if (::stat(path.c_str(), &st) != 0)
        return jqvFailure(posixError(errno), "cannot find " + path);
    // An empty bundlePath makes checkResources skip the seal, as a bare executable has no
    // resources around it.
    if (S_ISREG(st.st_mode))
        return Target{path, "", ""};
    if (!S_ISDIR(st.st_mode))
        return jqvFailure(kJQVErrorBundleMalformed, path + " is neither a bundle nor a file");
    auto info = readPropertyListFile(path + "/" + kInfoPlistName);
    if (!info || !info->isDictionary())
        return jqvFailure(kJQVErrorBundleMalformed, "no readable Info.plist in " + path);
    const Value* name = info->find(kBundleExecutableKey);
    if (!name || !name->isString() || !isPlainName(name->asString()))
        return jqvFailure(kJQVErrorBundleMalformed, "no executable named in " + path);
    // The executable itself, not a link to code signed for another bundle.
    std::string executable = path + "/" + name->asString();
    if (::lstat(executable.c_str(), &st) != 0)
        return jqvFailure(posixError(errno), "cannot find " + executable);
    if (!S_ISREG(st.st_mode))
        return jqvFailure(kJQVErrorBundleMalformed, executable + " is not a regular file");
    return Target{executable, path, name->asString()};
}

// One signature covers all slices, so each must carry the same bytes. The comparison takes in the
// whole signature area, including what follows the blob's stated length. The image has at least
// one slice, because parsing fails otherwise.
Result<SignatureBlob> embeddedSignature(std::span<const uint8_t> file, const XOImage& image) {
    std::span<const uint8_t> first;
    for (const auto& slice : image.slices()) {
        auto data = sliceSignatureData(file, slice);
        if (data.empty())
            return jqvFailure(kJQVErrorNotSigned, "a slice carries no signature");
        // Empty data was refused above, so first is empty only at the first slice.
        if (first.empty())
            first = data;
        else if (!std::equal(first.begin(), first.end(), data.begin(), data.end()))
            return jqvFailure(kJQVErrorSignatureMalformed, "slices carry different signatures");
    }
    return SignatureBlob::decode(first);
}

// Pairs slices and entries one to one by CPU type and subtype. The equal counts make sure no entry
// is left over for a slice that the file does not have.
Status checkCodeHashes(std::span<const uint8_t> file, const XOImage& image,
                       const SignatureContent& content) {
    if (content.codeHashes.size() != image.slices().size())
        return jqvFailure(kJQVErrorCodeModified, "the signature covers other slices");
    for (const auto& slice : image.slices()) {
        auto hash = sliceCodeHash(file, slice);
        PLATFORM_TRY(hash);
        int matches = 0;
        // A right hash adds 1 and a wrong one 2, so the sum is 1 only for a single entry that is
        // right. No entry gives 0, a wrong one 2, and a right one listed twice also 2.
        for (const auto& entry : content.codeHashes)
            if (entry.cpuType == slice.cpuType && entry.cpuSubtype == slice.cpuSubtype)
                matches += entry.hash == *hash ? 1 : 2;
        if (matches != 1)
            return jqvFailure(kJQVErrorCodeModified, "the code does not match its signature");
    }
    return {};
}

// A bundle whose signature has no resources hash fails, even if it contains nothing but its
// executable. logErrors affects the log and not the outcome.
Status checkResources(const Target& target, const SignatureContent& content, bool logErrors) {
    if (target.bundlePath.empty())
        return {};
    auto seal = sealResources(target.bundlePath, target.executableName);
    PLATFORM_TRY(seal);
    if (content.resourcesHash && *content.resourcesHash == *seal)
        return {};
    if (logErrors)
        logger().error("Sealed resources of %s do not match their signature",
                       target.bundlePath.c_str());
    return jqvFailure(kJQVErrorResourcesModified, "the sealed resources were modified");
}

// Empty when the device gives no identifier or one that is not a string.
std::string deviceIdentifier() {
    auto udid = QDCopyAnswer("UniqueDeviceID");
    return udid && udid->isString() ? udid->asString() : std::string();
}

// The installed profile that vouches for a developer certificate, or the most telling reason
// why none does.
Result<JQVProfileRef> vouchingProfile(const Certificate& leaf, const SignatureContent& content) {
    // Profiles that do not list the certificate leave this code as it is, so it still says "no
    // profile" if none of them does.
    uint32_t failure = kJQVErrorNoProfile;
    JQVProfileRef found;
    std::string udid = deviceIdentifier();
    Date now = platformNow();
    Dictionary none;
    // A signature without entitlements requests an empty set. The reference may bind to none,
    // which therefore has to live as long as it.
    const Dictionary& requested = content.entitlements ? *content.entitlements : none;
    JQVEnumerateInstalledProvisioningProfiles([&](const JQVProfileRef& profile) {
        // The callback has no way to end the enumeration, so once a profile is found the remaining
        // calls return at once and the first match stays.
        if (found || !profile->listsCertificate(leaf.data()))
            return;
        uint32_t code = profile->checkValidity(udid, now);
        if (code == 0 && !profile->allowsEntitlements(requested))
            code = kJQVErrorEntitlementsNotAllowed;
        if (code == 0)
            found = profile;
        else
            failure = code;
    });
    if (!found)
        return jqvFailure(failure, "no installed profile vouches for the signer");
    return found;
}

// Takes a signed blob through signature, chain and usage. A leaf with the software signing usage
// is accepted without a profile; one with just the developer usage also needs an installed profile
// that lists it, is valid for this device and time, and allows the requested entitlements. Entries
// go into info along the way, and validate hands info out only if everything succeeds.
Status evaluateSigner(const SignatureBlob& blob, const ValidationOptions& options,
                      Dictionary& info) {
    PLATFORM_TRY(blob.verifySignature());
    const auto& certs = blob.certificates();
    // verifySignature fails without certificates, so there is a first one here.
    const Certificate& leaf = certs.front();
    info[kJQVValidationInfoSignerCertificate] = leaf.data();
    // The trust cache lists the signed content, not who signed it: a signer named in the info
    // must chain to the platform root even then.
    std::vector<Certificate> intermediates(certs.begin() + 1, certs.end());
    PLATFORM_TRY(verifyCertificateChain(leaf, intermediates));
    // evaluateTrust has already found the content in the trust cache when this option is set, so
    // neither usage nor profile is asked for.
    if (options.trustCacheOnly)
        return {};
    if (leaf.hasExtendedKeyUsage(kSoftwareSigningUsage))
        return {};
    if (options.useSoftwareSigningCert)
        return jqvFailure(kJQVErrorSoftwareSignerRequired, "not signed by the platform");
    if (!leaf.hasExtendedKeyUsage(kDeveloperSigningUsage))
        return jqvFailure(kJQVErrorSignerUntrusted, "the signer may not sign code");
    auto profile = vouchingProfile(leaf, blob.content());
    PLATFORM_TRY(profile);
    info[kJQVValidationInfoValidatedByProfile] = true;
    info[kJQVValidationInfoValidatedByUniversalProfile] = (*profile)->provisionsAllDevices();
    info[kJQVValidationInfoValidatedByLocalProfile] = (*profile)->isLocal();
    return {};
}

// The trust cache lookup comes first because both kinds of signature depend on it. An ad hoc
// signature passes if the cache lists it or allowAdHoc is set, but not when a software signing
// certificate is required, since it has no certificate.
Status evaluateTrust(const SignatureBlob& blob, const ValidationOptions& options,
                     Dictionary& info) {
    auto contentHash = blob.contentHash();
    PLATFORM_TRY(contentHash);
    bool inTrustCache = trustCacheContains(*contentHash);
    if (options.trustCacheOnly && !inTrustCache)
        return jqvFailure(kJQVErrorNotInTrustCache, "the code is not in the trust cache");
    if (!blob.isAdHoc())
        return evaluateSigner(blob, options, info);
    if (options.useSoftwareSigningCert)
        return jqvFailure(kJQVErrorSoftwareSignerRequired, "ad hoc signature");
    if (!inTrustCache && !options.allowAdHoc)
        return jqvFailure(kJQVErrorAdHocNotAllowed, "ad hoc signature");
    return {};
}

} // namespace

ValidationOptions ValidationOptions::fromDictionary(const Dictionary& options) {
    ValidationOptions o;
    o.signatureOnly = flag(options, kJQVValidationOptionValidateSignatureOnly);
    o.logResourceErrors = flag(options, kJQVValidationOptionLogResourceErrors);
    o.allowAdHoc = flag(options, kJQVValidationOptionAllowAdHocSigning);
    o.onlineAuthorization = flag(options, kJQVValidationOptionOnlineAuthorization);
    o.trustCacheOnly = flag(options, kJQVValidationOptionTrustCacheOnly);
    o.useSoftwareSigningCert = flag(options, kJQVValidationOptionUseSoftwareSigningCert);
    // There is no error to return from here, so a value of the wrong type is remembered and
    // validate refuses it. Otherwise the embedded signature would be used in its place without
    // notice.
    if (auto it = options.find(kJQVValidationOptionDetachedSignature); it != options.end()) {
        if (it->second.isData())
            o.detachedSignature = it->second.asData();
        else
            o.detachedSignatureNotData = true;
    }
    return o;
}

Result<Dictionary> Validator::validate(const std::string& path) const {
    if (options_.detachedSignatureNotData)
        return jqvFailure(kJQVErrorInvalidArgument, "the detached signature is not data");
    auto target = resolveTarget(path);
    PLATFORM_TRY(target);
    auto bytes = readFile(target->executablePath, kMaxExecutableSize);
    if (!bytes)
        return jqvFailure(resultCodeForError(bytes.error()), "cannot read the executable");
    // A view into bytes, which must outlive each use of file below.
    std::span<const uint8_t> file(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
    auto image = XOImage::parse(file);
    PLATFORM_TRY(image);
    // A detached signature replaces the embedded one entirely, but sliceCodeHash still requires a
    // code-signature command in each slice.
    auto blob = options_.detachedSignature ? SignatureBlob::decode(*options_.detachedSignature)
                                           : embeddedSignature(file, *image);
    PLATFORM_TRY(blob);
    PLATFORM_TRY(checkCodeHashes(file, *image, blob->content()));
    if (!options_.signatureOnly)
        PLATFORM_TRY(checkResources(*target, blob->content(), options_.logResourceErrors));
    // The three profile keys start as false so that a successful result contains them for ad hoc
    // and platform signers too; evaluateSigner overwrites them when a profile vouches.
    Dictionary info{{kJQVValidationInfoSigningID, blob->content().signingId},
                    {kJQVValidationInfoValidatedByProfile, false},
                    {kJQVValidationInfoValidatedByUniversalProfile, false},
                    {kJQVValidationInfoValidatedByLocalProfile, false}};
    if (blob->content().entitlements)
        info[kJQVValidationInfoEntitlements] = *blob->content().entitlements;
    PLATFORM_TRY(evaluateTrust(*blob, options_, info));
    return info;
}

// The library's own codes pass through unchanged and POSIX errors are mapped by posixError. Errors
// from other domains have no code a caller would know, so they share one.
uint32_t resultCodeForError(const Error& error) {
    if (error.domain() == kJQVErrorDomain)
        return uint32_t(error.code());
    if (error.domain() == kPOSIXErrorDomain)
        return posixError(int(error.code()));
    return kJQVErrorResultsUnusable;
}

} // namespace platform::jqv

// Returns 0 on success. info may be null if the caller wants just the code; otherwise it is
// cleared first, so it holds no stale dictionary after a failure or an exception.
uint32_t JQVValidateSignatureAndCopyInfo(const std::string& path, const platform::Dictionary& options,
                                         std::optional<platform::Dictionary>* info) {
    using namespace platform::jqv;
    if (info)
        info->reset();
    if (platform::simkernel::takeFault(kJQVValidationRaisesFault))
        throw platform::JXException(platform::JXException::kInternalInconsistencyException,
                                    "validation of " + path + " raised");
    auto result = Validator(ValidationOptions::fromDictionary(options)).validate(path);
    if (!result) {
        logger().info("Validation of %s failed: %s", path.c_str(),
                      result.error().localizedDescription().c_str());
        return resultCodeForError(result.error());
    }
    if (info)
        *info = std::move(*result);
    return 0;
}
