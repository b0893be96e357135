#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

typedef struct x509_st X509;

namespace platform::jqv {

// Extended key usages that mark what a certificate under the platform root may sign (OIDs
// under the UUID arc, made for this platform).
inline constexpr const char* kSoftwareSigningUsage = "2.25.207994257862148376910802296716747658036";
inline constexpr const char* kDeveloperSigningUsage = "2.25.128156933117619952963934837959355129800";

// An X.509 certificate read from DER bytes.
class Certificate {
public:
    static Result<Certificate> createWithData(std::span<const uint8_t> der);

    const Data& data() const { return der_; }
    // The subject's common name; none when it has none.
    std::optional<std::string> subjectSummary() const;
    // Every organization (O=) of the subject, in order.
    std::vector<std::string> organizations() const;
    bool hasExtendedKeyUsage(const char* oid) const;

    X509* x509() const { return x509_.get(); }

private:
    Certificate(std::shared_ptr<X509> x509, Data der) : x509_(std::move(x509)), der_(std::move(der)) {}

    std::shared_ptr<X509> x509_;
    Data der_;
};

} // namespace platform::jqv
