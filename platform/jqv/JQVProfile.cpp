/*
 * Reads provisioning profiles from CMS bytes and answers what they permit. Parsing checks the
 * size, the signature and the property list, and keeps the CMS object, because the trust check
 * verifies that same object again, this time against the platform root. createWithData runs both
 * stages, while parse stops after the first and so says nothing about who signed. The accessors
 * look values up in the parsed property list and treat a value of the wrong type like a missing
 * one. Validity and entitlement checks build on those lookups and do not repeat the trust check.
 */
#include "platform/jqv/JQVProfile.h"

#include "platform/dispatch/Clock.h"
#include "platform/foundation/PropertyList.h"
#include "platform/jqv/Certificate.h"
#include "platform/jqv/JQVError.h"
#include "platform/jqv/OpenSslHandles.h"
#include "platform/jqv/TrustStore.h"
#include "platform/jqv/XOImage.h"

#include <chrono>
#include <climits>

namespace platform::jqv {

namespace {

const PropertyListLimits kLimits{32, 1u << 16};

Error malformed(const std::string& what) {
    return jqvFailure(kJQVErrorProfileMalformed, what);
}

// Returns the content only after the signature over it has verified, so the property list is never
// read from bytes that fail the check.
Result<Data> signedContent(CMS_ContentInfo* cms) {
    if (OBJ_obj2nid(CMS_get0_type(cms)) != NID_pkcs7_signed)
        return malformed("profile is not signed data");
    // A detached signature has no embedded content, which shows up here as a null pointer.
    ASN1_OCTET_STRING** content = CMS_get0_content(cms);
    if (!content || !*content)
        return malformed("profile carries no content");
    openssl::BioPtr out(BIO_new(BIO_s_mem()));
    // Only the signer's certificate chain is left unchecked here; the signature itself must still
    // match. CMS_BINARY keeps the content from being translated as text, which would change its
    // bytes.
    if (!out || CMS_verify(cms, nullptr, nullptr, nullptr, out.get(),
                           CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY) != 1)
        return malformed("profile signature does not verify: " + openssl::lastError());
    // The memory belongs to the BIO and goes away with it, so the bytes are copied out on return.
    char* bytes = nullptr;
    long len = BIO_get_mem_data(out.get(), &bytes);
    if (len <= 0)
        return malformed("profile content is empty");
    return Data(bytes, bytes + len);
}

// The star counts only as the last character. "AB.*" compares the first three characters, so it
// covers "AB.x" and "AB." but not "AB"; a lone "*" compares none and covers every string.
bool stringCovers(const std::string& granted, const std::string& requested) {
    if (granted == requested)
        return true;
    if (granted.empty() || granted.back() != '*')
        return false;
    return requested.compare(0, granted.size() - 1, granted, 0, granted.size() - 1) == 0;
}

// Arrays are taken apart recursively. Granted ["a.*", "b"] covers requested ["a.1", "b"], because
// each requested element needs just one granted element that covers it, in any order. Values that
// are neither strings nor arrays must be equal.
bool grants(const Value& granted, const Value& requested) {
    if (granted == requested)
        return true;
    if (granted.isString() && requested.isString())
        return stringCovers(granted.asString(), requested.asString());
    if (granted.isArray() && !requested.isArray()) {
        for (const auto& g : granted.asArray())
            if (grants(g, requested))
                return true;
        return false;
    }
    // Each requested element is tested against the whole granted value, so a single granted string
    // can cover several elements. An empty requested array passes.
    if (requested.isArray()) {
        for (const auto& r : requested.asArray())
            if (!grants(granted, r))
                return false;
        return true;
    }
    return false;
}

} // namespace

Result<std::shared_ptr<const JQVProfile>> JQVProfile::createWithData(std::span<const uint8_t> bytes) {
    auto profile = parse(bytes);
    PLATFORM_TRY(profile);
    PLATFORM_TRY((*profile)->verifyTrust());
    return profile;
}

Result<std::shared_ptr<const JQVProfile>> JQVProfile::parse(std::span<const uint8_t> bytes) {
    // The bound is checked first, which also keeps the size within the range of the long that the
    // decoder takes.
    if (bytes.empty() || bytes.size() > kMaxProfileSize)
        return malformed("profile size out of bounds");
    // The decoder advances the pointer it is given, so it gets a local copy.
    const unsigned char* p = bytes.data();
    CMS_ContentInfo* raw = d2i_CMS_ContentInfo(nullptr, &p, long(bytes.size()));
    if (!raw)
        return malformed("profile is not CMS: " + openssl::lastError());
    // Ownership is taken at once, so the early returns below free the object. The deleter is
    // stored in the shared pointer, which lets the header get by with a forward declaration.
    std::shared_ptr<CMS_ContentInfo> cms(raw, CMS_ContentInfo_free);
    auto content = signedContent(cms.get());
    PLATFORM_TRY(content);
    auto plist = readXmlPropertyList(*content, kLimits);
    if (!plist || !plist->isDictionary())
        return malformed("profile content is not a dictionary");
    // The constructor is private, so std::make_shared cannot be used here.
    auto profile = std::shared_ptr<JQVProfile>(new JQVProfile);
    profile->data_.assign(bytes.begin(), bytes.end());
    profile->plist_ = std::move(*plist);
    profile->cms_ = std::move(cms);
    return std::shared_ptr<const JQVProfile>(std::move(profile));
}

std::optional<std::string> JQVProfile::uuid() const {
    const Value* v = value(kProfileUUIDKey);
    if (!v || !v->isString())
        return std::nullopt;
    return v->asString();
}

std::optional<std::string> JQVProfile::name() const {
    const Value* v = value(kProfileNameKey);
    if (!v || !v->isString())
        return std::nullopt;
    return v->asString();
}

std::optional<Date> JQVProfile::expirationDate() const {
    const Value* v = value(kProfileExpirationDateKey);
    if (!v || !v->isDate())
        return std::nullopt;
    return v->asDate();
}

// A missing flag, or one that is not a boolean, counts as false, so such a profile stays bound to
// its device list.
bool JQVProfile::provisionsAllDevices() const {
    const Value* v = value(kProfileProvisionsAllDevicesKey);
    return v && v->isBool() && v->asBool();
}

bool JQVProfile::isLocal() const {
    const Value* v = value(kProfileLocalProvisionKey);
    return v && v->isBool() && v->asBool();
}

// Certificates match only when their DER encodings are equal byte for byte.
bool JQVProfile::listsCertificate(const Data& der) const {
    const Value* certs = value(kProfileDeveloperCertificatesKey);
    if (!certs || !certs->isArray())
        return false;
    for (const auto& c : certs->asArray())
        if (c.isData() && c.asData() == der)
            return true;
    return false;
}

// The order of the tests decides which code is reported: a profile that is both expired and for
// another device gives the expired code.
uint32_t JQVProfile::checkValidity(const std::string& udid, Date now) const {
    auto expiry = expirationDate();
    if (!expiry || !uuid())
        return kJQVErrorProfileMalformed;
    // The expiry moment itself is already too late: with an expiry of 100, a time of 99 passes and
    // 100 fails.
    if (!(now < *expiry))
        return kJQVErrorProfileExpired;
    // This comes before the device list is read, so a universal profile needs neither a list nor a
    // non-empty udid.
    if (provisionsAllDevices())
        return 0;
    const Value* devices = value(kProfileProvisionedDevicesKey);
    if (!devices || !devices->isArray() || udid.empty())
        return kJQVErrorProfileWrongDevice;
    for (const auto& d : devices->asArray())
        if (d.isString() && d.asString() == udid)
            return 0;
    return kJQVErrorProfileWrongDevice;
}

// Trust takes two steps: the signer's chain must end at the platform root, the only certificate in
// the store, and then each signer must carry the software-signing usage. The second step matters
// because other certificates can chain to the same root.
Status JQVProfile::verifyTrust() const {
    auto root = platformRootCertificate();
    PLATFORM_TRY(root);
    openssl::StorePtr store(X509_STORE_new());
    if (!store || X509_STORE_add_cert(store.get(), root->x509()) != 1)
        return jqvFailure(kJQVErrorResultsUnusable, openssl::lastError());
    // Without this, CMS_verify would demand a certificate fit for S/MIME signing. The usage that
    // counts is checked per signer below.
    X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        Clock::wallNow().time_since_epoch());
    // Certificate dates are judged by the platform's Clock instead of the system time libcrypto
    // would read by itself.
    X509_VERIFY_PARAM_set_time(X509_STORE_get0_param(store.get()), time_t(seconds.count()));
    // Unlike in signedContent, the chain is checked here. The content is discarded, since parse
    // has already read it.
    if (CMS_verify(cms_.get(), nullptr, store.get(), nullptr, nullptr, CMS_BINARY) != 1)
        return jqvFailure(kJQVErrorProfileUntrusted, openssl::lastError());
    STACK_OF(X509)* signers = CMS_get0_signers(cms_.get());
    bool trusted = signers && sk_X509_num(signers) > 0;
    // One signer without the usage ends the loop and fails the whole profile.
    for (int i = 0; trusted && i < sk_X509_num(signers); ++i) {
        X509* signer = sk_X509_value(signers, i);
        // A null pointer makes i2d_X509 allocate the buffer, which is why it is released with
        // OPENSSL_free.
        unsigned char* der = nullptr;
        int len = i2d_X509(signer, &der);
        if (len <= 0) {
            trusted = false;
            break;
        }
        auto cert = Certificate::createWithData({der, size_t(len)});
        OPENSSL_free(der);
        trusted = cert && cert->hasExtendedKeyUsage(kSoftwareSigningUsage);
    }
    // The stack is ours but its certificates still belong to the CMS object, so only the stack is
    // freed.
    sk_X509_free(signers);
    if (!trusted)
        return jqvFailure(kJQVErrorProfileUntrusted, "profile not signed by the platform");
    return {};
}

// A key absent from the profile's entitlements is refused, whatever value is requested. A profile
// without entitlements therefore allows only an empty request.
bool JQVProfile::allowsEntitlements(const Dictionary& requested) const {
    const Value* granted = value(kProfileEntitlementsKey);
    for (const auto& [key, want] : requested) {
        const Value* have = granted ? granted->find(key) : nullptr;
        if (!have || !grants(*have, want))
            return false;
    }
    return true;
}

} // namespace platform::jqv
