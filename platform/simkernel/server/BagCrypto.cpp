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
    Data key = randomBytes(kKeySize);
    PLATFORM_TRY(writeFileAtomically(path, std::string(key.begin(), key.end()), 0600));
    return key;
}

Data BagCrypto::seal(const Data& key, const Data& plaintext) {
    Data nonce = randomBytes(kNonceSize);
    Data out(kHeaderSize + plaintext.size());
    std::memcpy(out.data(), kMagic, sizeof(kMagic));
    std::memcpy(out.data() + sizeof(kMagic), nonce.data(), kNonceSize);
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0;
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

Data BagCrypto::passcodeVerifier(const Data& passcode, const Data& salt, uint32_t iterations) {
    Data out(32);
    if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(passcode.data()), int(passcode.size()),
                          salt.data(), int(salt.size()), int(iterations), EVP_sha256(),
                          int(out.size()), out.data()) != 1)
        std::abort();
    return out;
}

bool BagCrypto::equal(const Data& a, const Data& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace platform::simkernel
