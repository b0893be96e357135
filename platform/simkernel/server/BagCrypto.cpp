/*
 * Makes and uses the key store's keys with OpenSSL. seal and open are a pair around one layout:
 * magic, nonce, tag and ciphertext; wrap and unwrap are a pair over keyWrapCipher; derive and
 * passcodeVerifier turn the same input into the same 32 bytes each time. No state is kept, so the
 * caller holds the key that loadOrCreateDeviceKey returns. Bad input to open, wrap or unwrap gives
 * none, while a failed OpenSSL call in the others aborts the process.
 */
#include "platform/simkernel/server/BagCrypto.h"

#include "platform/foundation/AtomicFile.h"

#include <cstring>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace platform::simkernel {

static constexpr uint8_t kMagic[4] = {'V', 'K', 'S', '1'};
static constexpr size_t kNonceSize = 12;
static constexpr size_t kTagSize = 16;
// 4 + 12 + 16 = 32 bytes, so sealing 100 bytes gives 132; GCM adds no padding.
static constexpr size_t kHeaderSize = sizeof(kMagic) + kNonceSize + kTagSize;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

Data BagCrypto::randomBytes(size_t count) {
    Data bytes(count);
    if (count > 0 && RAND_bytes(bytes.data(), int(count)) != 1)
        std::abort(); // no randomness: nothing the key store makes would be safe
    return bytes;
}

Result<Data> BagCrypto::loadOrCreateDeviceKey(const std::string& path) {
    auto existing = readFile(path, 1024);
    if (existing && existing->size() == kKeySize)
        return Data(existing->begin(), existing->end());
    // Reached when the file cannot be read or does not hold exactly 32 bytes; the new key replaces
    // it, and data sealed under an earlier key no longer opens.
    Data key = randomBytes(kKeySize);
    PLATFORM_TRY(writeFileAtomically(path, std::string(key.begin(), key.end()), 0600));
    return key;
}

Data BagCrypto::seal(const Data& key, const Data& plaintext) {
    // A fresh nonce for each call, because GCM loses its protection when one repeats under the
    // same key.
    Data nonce = randomBytes(kNonceSize);
    Data out(kHeaderSize + plaintext.size());
    std::memcpy(out.data(), kMagic, sizeof(kMagic));
    std::memcpy(out.data() + sizeof(kMagic), nonce.data(), kNonceSize);
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0;
    // The tag exists only after the final step, so it is fetched last and written back into the
    // gap left in the header.
    bool ok =
        ctx &&
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) == 1 &&
        EVP_EncryptUpdate(ctx.get(), out.data() + kHeaderSize, &length, plaintext.data(),
                          int(plaintext.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx.get(), out.data() + kHeaderSize + length, &length) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(kTagSize),
                            out.data() + sizeof(kMagic) + kNonceSize) == 1;
    if (!ok)
        std::abort();
    return out;
}

std::optional<Data> BagCrypto::open(const Data& key, std::span<const uint8_t> sealed) {
    if (sealed.size() < kHeaderSize || std::memcmp(sealed.data(), kMagic, sizeof(kMagic)) != 0)
        return std::nullopt;
    const uint8_t* nonce = sealed.data() + sizeof(kMagic);
    Data tag(nonce + kNonceSize, nonce + kNonceSize + kTagSize);
    Data plain(sealed.size() - kHeaderSize);
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0;
    // EVP_DecryptFinal_ex checks the tag, so the tag must be set before it; until then plain holds
    // unverified bytes, which are dropped when the check fails.
    bool ok =
        ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
        EVP_DecryptUpdate(ctx.get(), plain.data(), &length, sealed.data() + kHeaderSize,
                          int(plain.size())) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(kTagSize), tag.data()) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), plain.data() + length, &length) == 1;
    if (!ok)
        return std::nullopt;
    return plain;
}

static std::optional<Data> keyWrapCipher(const Data& kek, std::span<const uint8_t> in,
                                         bool encrypt) {
    if (kek.size() != BagCrypto::kKeySize)
        return std::nullopt;
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx)
        return std::nullopt;
    // OpenSSL refuses wrap modes through this interface unless the flag is set before the init.
    EVP_CIPHER_CTX_set_flags(ctx.get(), EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    // Wrapping adds 8 bytes and unwrapping takes them off: 32 becomes 40 and back. The spare room
    // is trimmed to the written length below.
    Data out(in.size() + 16);
    int length = 0, tail = 0;
    bool ok = EVP_CipherInit_ex(ctx.get(), EVP_aes_256_wrap(), nullptr, kek.data(), nullptr,
                                encrypt ? 1 : 0) == 1 &&
              EVP_CipherUpdate(ctx.get(), out.data(), &length, in.data(), int(in.size())) == 1 &&
              EVP_CipherFinal_ex(ctx.get(), out.data() + length, &tail) == 1;
    if (!ok || length < 0)
        return std::nullopt;
    out.resize(size_t(length + tail));
    return out;
}

std::optional<Data> BagCrypto::wrap(const Data& kek, std::span<const uint8_t> key) {
    if (key.size() < 16 || key.size() % 8 != 0)
        return std::nullopt;
    return keyWrapCipher(kek, key, true);
}

std::optional<Data> BagCrypto::unwrap(const Data& kek, std::span<const uint8_t> wrapped) {
    if (wrapped.size() < 24 || wrapped.size() % 8 != 0)
        return std::nullopt;
    return keyWrapCipher(kek, wrapped, false);
}

Data BagCrypto::derive(const Data& key, const std::string& label) {
    Data input(key);
    input.insert(input.end(), label.begin(), label.end());
    Data out(32);
    unsigned int length = 0;
    if (EVP_Digest(input.data(), input.size(), out.data(), &length, EVP_sha256(), nullptr) != 1)
        std::abort();
    // The buffer holds a copy of the key, which would otherwise stay in freed memory.
    OPENSSL_cleanse(input.data(), input.size());
    return out;
}

Data BagCrypto::passcodeVerifier(const Data& passcode, const Data& salt, uint32_t iterations) {
    Data out(32);
    if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(passcode.data()), int(passcode.size()),
                          salt.data(), int(salt.size()), int(iterations), EVP_sha256(),
                          int(out.size()), out.data()) != 1)
        std::abort();
    return out;
}

bool BagCrypto::equal(const Data& a, const Data& b) {
    // CRYPTO_memcmp takes the same time wherever the bytes differ; unequal lengths are told apart
    // at once.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace platform::simkernel
