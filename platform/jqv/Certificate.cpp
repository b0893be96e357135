/*
 * Parses one DER certificate and answers questions about its subject and extended key usage.
 * createWithData keeps the parsed X509, freed with its last owner, beside a copy of the exact
 * input bytes; the queries read the X509. Signatures, chains and dates are not examined here.
 */
#include "platform/jqv/Certificate.h"

#include "platform/jqv/JQVError.h"
#include "platform/jqv/OpenSslHandles.h"
#include "platform/jqv/XOImage.h"

#include <climits>
#include <openssl/x509v3.h>

namespace platform::jqv {

namespace {

std::vector<std::string> subjectEntries(X509* cert, int nid) {
    std::vector<std::string> out;
    X509_NAME* name = X509_get_subject_name(cert);
    // Starts at -1 and passes the last index back, so repeated entries are visited in order; a
    // negative result ends the loop.
    for (int i = X509_NAME_get_index_by_NID(name, nid, -1); i >= 0;
         i = X509_NAME_get_index_by_NID(name, nid, i)) {
        ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i));
        unsigned char* utf8 = nullptr;
        int len = ASN1_STRING_to_UTF8(&utf8, value);
        if (len < 0)
            continue;
        // Built with the length, so a zero byte inside the name does not cut it short.
        out.emplace_back(reinterpret_cast<char*>(utf8), size_t(len));
        OPENSSL_free(utf8);
    }
    return out;
}

} // namespace

Result<Certificate> Certificate::createWithData(std::span<const uint8_t> der) {
    if (der.empty() || der.size() > INT_MAX)
        return jqvFailure(kJQVErrorSignatureMalformed, "empty certificate");
    const unsigned char* p = der.data();
    X509* x = d2i_X509(nullptr, &p, long(der.size()));
    if (!x)
        return jqvFailure(kJQVErrorSignatureMalformed, "bad certificate: " + openssl::lastError());
    // Owned before the next test, so its early return frees the X509. d2i_X509 moves `p` past what
    // it parsed: an 800-byte certificate in 803 bytes of input leaves `p` 3 short of the end.
    std::shared_ptr<X509> owned(x, X509_free);
    if (p != der.data() + der.size())
        return jqvFailure(kJQVErrorSignatureMalformed, "trailing bytes after the certificate");
    return Certificate(std::move(owned), Data(der.begin(), der.end()));
}

std::optional<std::string> Certificate::subjectSummary() const {
    auto names = subjectEntries(x509_.get(), NID_commonName);
    if (names.empty())
        return std::nullopt;
    return names.front();
}

std::vector<std::string> Certificate::organizations() const {
    return subjectEntries(x509_.get(), NID_organizationName);
}

bool Certificate::hasExtendedKeyUsage(const char* oid) const {
    auto* usages = static_cast<EXTENDED_KEY_USAGE*>(
        X509_get_ext_d2i(x509_.get(), NID_ext_key_usage, nullptr, nullptr));
    if (!usages)
        return false;
    bool found = false;
    char text[128];
    for (int i = 0; i < sk_ASN1_OBJECT_num(usages) && !found; ++i) {
        int len = OBJ_obj2txt(text, sizeof text, sk_ASN1_OBJECT_value(usages, i), 1);
        // The final argument 1 above asks for dotted digits, so `oid` must be in that form.
        // OBJ_obj2txt returns the full length even when it truncates, so text that did not fit is
        // never compared.
        found = len > 0 && size_t(len) < sizeof text && std::string(text) == oid;
    }
    EXTENDED_KEY_USAGE_free(usages);
    return found;
}

} // namespace platform::jqv
