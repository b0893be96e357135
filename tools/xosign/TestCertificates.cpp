#include "tools/xosign/TestCertificates.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/jqv/Certificate.h"
#include "platform/jqv/OpenSslHandles.h"

#include <filesystem>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace xosign {

using platform::Data;
using platform::Error;
using platform::Result;
using platform::Status;
namespace openssl = platform::jqv::openssl;

namespace {

Error failure(const std::string& what) {
    return Error::withDescription("XosignErrorDomain", 1, what + ": " + openssl::lastError());
}

Status addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext)
        return failure("bad extension " + value);
    int ok = X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    return ok == 1 ? Status() : failure("cannot add extension");
}

Status setName(X509* cert, const CertificateRequest& request) {
    X509_NAME* name = X509_get_subject_name(cert);
    auto add = [&](const char* field, const std::string& value) {
        return X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                          reinterpret_cast<const unsigned char*>(value.c_str()), -1,
                                          -1, 0) == 1;
    };
    for (const auto& o : request.organizations)
        if (!add("O", o))
            return failure("bad organization");
    if (!request.commonName.empty() && !add("CN", request.commonName))
        return failure("bad common name");
    return {};
}

Status setSerial(X509* cert) {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return failure("no random serial");
    bytes[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(bytes, sizeof bytes, nullptr);
    bool ok = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    return ok ? Status() : failure("cannot set serial");
}

Result<Data> derOf(X509* cert) {
    unsigned char* der = nullptr;
    int len = i2d_X509(cert, &der);
    if (len <= 0)
        return failure("cannot encode certificate");
    Data out(der, der + len);
    OPENSSL_free(der);
    return out;
}

Status extensionsFor(X509* cert, X509* issuer, const CertificateRequest& request) {
    PLATFORM_TRY(addExtension(cert, issuer, NID_basic_constraints,
                              request.isAuthority ? "critical,CA:TRUE" : "critical,CA:FALSE"));
    PLATFORM_TRY(addExtension(cert, issuer, NID_key_usage,
                              request.isAuthority ? "critical,keyCertSign,cRLSign"
                                               : "critical,digitalSignature"));
    PLATFORM_TRY(addExtension(cert, issuer, NID_subject_key_identifier, "hash"));
    if (request.usages.empty())
        return {};
    std::string usages;
    for (const auto& u : request.usages)
        usages += (usages.empty() ? "" : ",") + u;
    return addExtension(cert, issuer, NID_ext_key_usage, usages);
}

} // namespace

Result<std::shared_ptr<EVP_PKEY>> generateKey() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key)
        return failure("cannot make a key");
    return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
}

Result<Identity> issueCertificate(const CertificateRequest& request, std::shared_ptr<EVP_PKEY> key,
                                  const Identity* issuer) {
    openssl::X509Ptr cert(X509_new());
    if (!cert || X509_set_version(cert.get(), 2) != 1)
        return failure("cannot make a certificate");
    PLATFORM_TRY(setSerial(cert.get()));
    PLATFORM_TRY(setName(cert.get(), request));
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), long(request.notBeforeDays) * 86400);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), long(request.validDays) * 86400);
    X509_set_pubkey(cert.get(), key.get());
    openssl::X509Ptr issuerCert;
    EVP_PKEY* signingKey = key.get();
    if (issuer && issuer->key) {
        const unsigned char* p = issuer->chain.front().data();
        issuerCert.reset(d2i_X509(nullptr, &p, long(issuer->chain.front().size())));
        if (!issuerCert)
            return failure("bad issuer certificate");
        signingKey = issuer->key.get();
    }
    X509* issuerX = issuerCert ? issuerCert.get() : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(issuerX));
    PLATFORM_TRY(extensionsFor(cert.get(), issuerX, request));
    if (X509_sign(cert.get(), signingKey, EVP_sha256()) <= 0)
        return failure("cannot sign the certificate");
    auto der = derOf(cert.get());
    PLATFORM_TRY(der);
    Identity identity{std::move(key), {std::move(*der)}};
    if (issuer && issuer->key && issuer->chain.size() > 1)
        identity.chain.insert(identity.chain.end(), issuer->chain.begin(), issuer->chain.end() - 1);
    return identity;
}

Status saveIdentity(const Identity& identity, const std::string& dir, const std::string& name) {
    openssl::BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), identity.key.get(), nullptr, nullptr, 0,
                                         nullptr, nullptr) != 1)
        return failure("cannot encode the key");
    char* pem = nullptr;
    long len = BIO_get_mem_data(bio.get(), &pem);
    PLATFORM_TRY(platform::writeFileAtomically(dir + "/" + name + ".key", std::string_view(pem, size_t(len)), 0600));
    const Data& der = identity.chain.front();
    return platform::writeFileAtomically(
        dir + "/" + name + ".der", std::string_view(reinterpret_cast<const char*>(der.data()), der.size()));
}

Result<Identity> loadIdentity(const std::string& dir, const std::string& name) {
    auto pem = platform::readFile(dir + "/" + name + ".key", 1 << 16);
    PLATFORM_TRY(pem);
    auto der = platform::readFile(dir + "/" + name + ".der", 1 << 16);
    PLATFORM_TRY(der);
    openssl::BioPtr bio(BIO_new_mem_buf(pem->data(), int(pem->size())));
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (!key)
        return failure("cannot read key " + name);
    return Identity{std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free), {Data(der->begin(), der->end())}};
}

Status makeTestCertificates(const std::string& dir) {
    if (std::filesystem::exists(dir + "/" + kRootIdentity + ".der"))
        return {};
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    auto rootKey = generateKey();
    PLATFORM_TRY(rootKey);
    auto root = issueCertificate({"Velbin Test Platform Root", {"Velbin Test"}, {}, true},
                                 *rootKey, nullptr);
    PLATFORM_TRY(root);
    struct Leaf {
        const char* name;
        CertificateRequest request;
    };
    const Leaf leaves[] = {
        {kSoftwareIdentity,
         {"Velbin Software Signing", {"Velbin"}, {platform::jqv::kSoftwareSigningUsage, "codeSigning"}}},
        {kDeveloperIdentity,
         {"Developer: Test Developer", {"Test Developer Team"},
          {platform::jqv::kDeveloperSigningUsage, "codeSigning"}}},
    };
    for (const auto& leaf : leaves) {
        auto key = generateKey();
        PLATFORM_TRY(key);
        auto identity = issueCertificate(leaf.request, *key, &*root);
        PLATFORM_TRY(identity);
        PLATFORM_TRY(saveIdentity(*identity, dir, leaf.name));
    }
    // The root last: its presence with the leaves marks a complete set.
    return saveIdentity(*root, dir, kRootIdentity);
}

} // namespace xosign
