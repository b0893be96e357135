#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/foundation/Result.h"

namespace platform {

enum class DigestAlgorithm { MD2, MD4, MD5, SHA1, SHA224, SHA256, SHA384, SHA512 };

inline constexpr const char* kDigestErrorDomain = "DigestErrorDomain";

// Codes of kDigestErrorDomain.
enum class DigestError : int64_t {
    Refused = 1, // a weak algorithm that is never computed
    Failed = 2,  // the crypto library failed
    Finished = 3 // update or final after final
};

// A message digest over OpenSSL EVP, streamed: create, update any number of times, final once.
// MD2 and MD4 are refused: chunk hashes that decide whether a download is intact must not
// rest on them.
class Digest {
public:
    using Bytes = std::vector<uint8_t>;

    static Result<Digest> create(DigestAlgorithm algorithm);
    static Result<Bytes> compute(DigestAlgorithm algorithm, std::span<const uint8_t> bytes);
    static Result<Bytes> compute(DigestAlgorithm algorithm, std::string_view bytes);

    // Length in bytes of the algorithm's digest (MD2 and MD4 included: 16).
    static size_t length(DigestAlgorithm algorithm);

    Digest(Digest&&) noexcept;
    Digest& operator=(Digest&&) noexcept;
    ~Digest();

    DigestAlgorithm algorithm() const { return algorithm_; }
    Status update(std::span<const uint8_t> bytes);
    Status update(std::string_view bytes);
    Result<Bytes> final();

private:
    struct Context;
    Digest(DigestAlgorithm algorithm, std::unique_ptr<Context> context);

    DigestAlgorithm algorithm_;
    std::unique_ptr<Context> context_;
};

} // namespace platform
