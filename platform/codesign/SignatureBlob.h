#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <array>
#include <cstdint>
#include <span>

namespace platform::codesign {

inline constexpr const char* kSignatureSectionName = ".velbin_signature";

// The contents of the signature section:
//   "VLBSIG01", u32 version, u32 payload length (both little-endian), payload,
//   32-byte SHA-256 of the file with the whole section zeroed,
//   64-byte Ed25519 signature over everything before it.
// The payload is a binary property list {"Identifier", "Entitlements"}.
struct SignatureBlob {
    static constexpr uint32_t kVersion = 1;
    static constexpr size_t kHeaderSize = 16;
    static constexpr size_t kHashSize = 32;
    static constexpr size_t kSignatureSize = 64;
    // A payload is a few entitlements; anything near this is not ours.
    static constexpr size_t kMaxPayloadSize = 1u << 20;

    using Hash = std::array<uint8_t, kHashSize>;
    using Signature = std::array<uint8_t, kSignatureSize>;

    Data payload;
    Hash hash{};
    Signature signature{};

    // Section contents are read from outside; the length must account for every byte.
    static Result<SignatureBlob> decode(std::span<const uint8_t> bytes);
    Data encode() const;
    // Magic through hash: what the signature covers.
    Data signedBytes() const;
};

} // namespace platform::codesign
