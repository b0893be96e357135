#pragma once

#include "keybag/keystore/WipedBuffer.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>

// AES-256 in CBC mode with PKCS#7 padding, the cipher of the keybag files' payload.
namespace lockvaultd {

inline constexpr size_t kLVWipeKeySize = 32;
inline constexpr size_t kLVIVSize = 16;

// 0, or the save's and load's codes: -5 (no buffer) or -7 (cipher failure). Each failure is
// logged under `function` with the daemon's texts for encryption or decryption.
int lv_encrypt(const uint8_t* key, const uint8_t* iv, const platform::Data& plain,
               platform::Data* cipher);
int lv_decrypt(const uint8_t* key, const uint8_t* iv, const platform::Data& cipher,
               WipedBuffer* plain);

// Fills bytes from the secure random generator; false when it fails.
bool lv_random_bytes(uint8_t* bytes, size_t length);

} // namespace lockvaultd
