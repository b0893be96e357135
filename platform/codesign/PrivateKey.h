#pragma once

#include "platform/codesign/PublicKey.h"
#include "platform/foundation/Result.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform::codesign {

// An Ed25519 private key: the platform key, or a test's stranger key. Files hold it as PEM
// (PKCS #8, unencrypted, mode 0600). The raw bytes are wiped when the object goes.
class PrivateKey {
public:
    static constexpr size_t kSize = 32;
    using Bytes = std::array<uint8_t, kSize>;
    using Signature = std::array<uint8_t, PublicKey::kSignatureSize>;

    static Result<PrivateKey> generate();
    static Result<PrivateKey> fromPem(std::string_view pem);
    static Result<PrivateKey> load(const std::string& path);
    Result<std::string> pem() const;
    Status save(const std::string& path) const;

    PrivateKey(const PrivateKey&) = default;
    PrivateKey& operator=(const PrivateKey&) = default;
    ~PrivateKey();

    const PublicKey& publicKey() const { return public_; }
    Result<Signature> sign(std::span<const uint8_t> message) const;

private:
    PrivateKey(const Bytes& bytes, const PublicKey& publicKey)
        : bytes_(bytes), public_(publicKey) {}

    Bytes bytes_;
    PublicKey public_;
};

} // namespace platform::codesign
