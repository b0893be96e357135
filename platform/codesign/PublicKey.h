/*
 * Holds a public key as 32 raw bytes that can be built directly or parsed from PEM, which may
 * fail, then saved, compared or used to check signatures.
 */
#pragma once

#include "platform/foundation/Result.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform::codesign {

// An Ed25519 public key. Files hold it as PEM (SubjectPublicKeyInfo).
class PublicKey {
public:
    static constexpr size_t kSize = 32;
    static constexpr size_t kSignatureSize = 64;
    using Bytes = std::array<uint8_t, kSize>;

    explicit PublicKey(const Bytes& bytes) : bytes_(bytes) {}

    static Result<PublicKey> fromPem(std::string_view pem);
    static Result<PublicKey> load(const std::string& path);
    Result<std::string> pem() const;
    Status save(const std::string& path) const;

    // The 64-byte length is part of the span's type, so a caller with a runtime-sized span must
    // convert it first.
    bool verify(std::span<const uint8_t> message,
                std::span<const uint8_t, kSignatureSize> signature) const;

    const Bytes& bytes() const { return bytes_; }
    bool operator==(const PublicKey&) const = default;

private:
    Bytes bytes_;
};

} // namespace platform::codesign
