#pragma once

#include "platform/foundation/Result.h"

#include <memory>
#include <string>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace platform::hop {

// One end's long-term Ed25519 key and the self-signed certificate over it, kept together in
// one PEM file that only its owner may read. The other end pins the certificate by its
// SHA-256 fingerprint.
class HOPIdentity {
public:
    // The identity in `path` (a host path), made there when missing. A file that others can
    // read or write, that is no regular file, that its user does not own or that does not
    // parse is an error, and is left as it is.
    static Result<HOPIdentity> loadOrCreate(const std::string& path, const std::string& commonName);

    EVP_PKEY* key() const { return key_.get(); }
    X509* certificate() const { return certificate_.get(); }
    // Lower-case hex of the SHA-256 of the certificate's DER encoding.
    const std::string& fingerprint() const { return fingerprint_; }

    static std::string fingerprintOf(X509* certificate);
    // Whether the text is a fingerprint as stored (64 lower-case hex digits).
    static bool isFingerprint(const std::string& text);
    // The six digits both ends show at pairing, derived from both certificates.
    static std::string pairingCode(const std::string& watchFingerprint,
                                   const std::string& phoneFingerprint);

private:
    static Result<HOPIdentity> load(const std::string& path);
    static Status create(const std::string& path, const std::string& commonName);

    std::shared_ptr<EVP_PKEY> key_;
    std::shared_ptr<X509> certificate_;
    std::string fingerprint_;
};

} // namespace platform::hop
