#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform::simkernel {

// The key store's cryptography: the persistent device key, the sealing of serialized bags
// under it (AES-256-GCM) and the passcode verifier (PBKDF2-HMAC-SHA256).
class BagCrypto {
public:
    static constexpr size_t kKeySize = 32;
    static constexpr uint32_t kVerifierIterations = 2000;

    static Data randomBytes(size_t count);
    // The device key kept at path (mode 0600), made on first use.
    static Result<Data> loadOrCreateDeviceKey(const std::string& path);

    static Data seal(const Data& key, const Data& plaintext);
    // None when the bytes were not sealed under this key or were changed.
    static std::optional<Data> open(const Data& key, std::span<const uint8_t> sealed);

    // AES-256 key wrap (RFC 3394) under a key-encryption key; the key must be a multiple of
    // 8 bytes, 16 at least. None on bad input or (unwrap) a failed integrity check.
    static std::optional<Data> wrap(const Data& kek, std::span<const uint8_t> key);
    static std::optional<Data> unwrap(const Data& kek, std::span<const uint8_t> wrapped);
    // A 32-byte key bound to `key` and a label (SHA-256 of both).
    static Data derive(const Data& key, const std::string& label);

    static Data passcodeVerifier(const Data& passcode, const Data& salt, uint32_t iterations);
    static bool equal(const Data& a, const Data& b);
};

} // namespace platform::simkernel
