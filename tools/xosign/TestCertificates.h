#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace xosign {

// A private key with its certificate chain (DER, leaf first, the root left out).
struct Identity {
    std::shared_ptr<EVP_PKEY> key;
    std::vector<platform::Data> chain;
};

struct CertificateRequest {
    std::string commonName;
    std::vector<std::string> organizations;
    std::vector<std::string> usages; // extended key usage OIDs
    bool isAuthority = false;
    int validDays = 3650;
    int notBeforeDays = -1; // relative to now
};

// A fresh P-256 key.
platform::Result<std::shared_ptr<EVP_PKEY>> generateKey();

// A certificate for key, issued by issuer (self-signed when issuer has no key).
platform::Result<Identity> issueCertificate(const CertificateRequest& request,
                                            std::shared_ptr<EVP_PKEY> key,
                                            const Identity* issuer);

// The build's test identities in dir: root (the test platform root), software (the
// software-signing certificate) and developer, each as <name>.key (PEM) and <name>.der.
// Existing files are kept, so everything signed with them stays valid.
inline constexpr const char* kRootIdentity = "root";
inline constexpr const char* kSoftwareIdentity = "software";
inline constexpr const char* kDeveloperIdentity = "developer";
platform::Status makeTestCertificates(const std::string& dir);

platform::Result<Identity> loadIdentity(const std::string& dir, const std::string& name);
platform::Status saveIdentity(const Identity& identity, const std::string& dir,
                              const std::string& name);

} // namespace xosign
