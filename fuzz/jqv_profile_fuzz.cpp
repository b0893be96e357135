// A provisioning profile from the phone: the CMS envelope, its property list and the reads
// and checks made of a profile before any trust decision. The first byte chooses what the
// rest is: the profile's bytes as they arrive, or the content inside a signature made here,
// since a mutated envelope almost never verifies and would hide the content from the fuzzer.
#include "platform/jqv/JQVProfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

using namespace platform;

namespace {

// A throwaway signer: parse checks the signature against the certificate the profile names,
// and nothing here asks whether it is trusted.
struct Signer {
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
};

const Signer& signer() {
    static const Signer made = [] {
        Signer s;
        s.key = EVP_EC_gen("P-256");
        s.certificate = X509_new();
        if (!s.key || !s.certificate)
            std::abort();
        X509_set_version(s.certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(s.certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(s.certificate), 0);
        X509_gmtime_adj(X509_getm_notAfter(s.certificate), 86400);
        X509_NAME* name = X509_get_subject_name(s.certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("fuzz"), -1, -1, 0);
        X509_set_issuer_name(s.certificate, name);
        X509_set_pubkey(s.certificate, s.key);
        if (X509_sign(s.certificate, s.key, EVP_sha256()) <= 0)
            std::abort();
        return s;
    }();
    return made;
}

Data signedAround(const uint8_t* data, size_t size) {
    BIO* in = BIO_new_mem_buf(data, int(size));
    CMS_ContentInfo* cms = CMS_sign(signer().certificate, signer().key, nullptr, in, CMS_BINARY);
    BIO_free(in);
    if (!cms)
        std::abort();
    unsigned char* der = nullptr;
    int length = i2d_CMS_ContentInfo(cms, &der);
    CMS_ContentInfo_free(cms);
    if (length <= 0)
        std::abort();
    Data out(der, der + length);
    OPENSSL_free(der);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const bool wrap = data[0] & 1;
    Data bytes = wrap ? signedAround(data + 1, size - 1) : Data(data + 1, data + size);
    auto profile = jqv::JQVProfile::parse(bytes);
    if (!profile)
        return 0;
    const auto& p = *profile;
    (void)p->uuid();
    (void)p->name();
    (void)p->expirationDate();
    (void)p->provisionsAllDevices();
    (void)p->isLocal();
    (void)p->listsCertificate(Data(16, 1));
    (void)p->checkValidity("5a1c0e7d93b24f68a0d1c2b3e4f5061728394a5b", Date(0));
    Dictionary requested{{"application-identifier", "TEAM.com.example.app"},
                         {"keychain-access-groups", Array{"TEAM.a", "TEAM.b"}},
                         {"get-task-allow", true}};
    (void)p->allowsEntitlements(requested);
    // The trust check refuses this signer, but reads the whole envelope on the way.
    if (wrap && p->verifyTrust().ok())
        std::abort();
    return 0;
}
