#include "keybag/keystore/LVBagCipher.h"

#include "keybag/keystore/LVKeyBagLog.h"

#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace lockvaultd {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext() {
    return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

} // namespace

int lv_encrypt(const uint8_t* key, const uint8_t* iv, const platform::Data& plain,
               platform::Data* cipher) {
    CipherContext ctx = newContext();
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv) != 1) {
        forward_log("LVSecureSaveObject", "Can't create cryptor: %d", -1);
        return -7;
    }
    platform::Data out(plain.size() + kLVIVSize); // the cipher's full output length
    if (out.size() < plain.size()) {
        forward_log("LVSecureSaveObject", "Can't create crypt buffer");
        return -5;
    }
    int written = 0;
    int final = 0;
    if (EVP_EncryptUpdate(ctx.get(), out.data(), &written, plain.data(), int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + written, &final) != 1) {
        forward_log("LVSecureSaveObject", "Can't encrypt: %d", -1);
        return -7;
    }
    out.resize(size_t(written + final));
    *cipher = std::move(out);
    return 0;
}

int lv_decrypt(const uint8_t* key, const uint8_t* iv, const platform::Data& cipher,
               WipedBuffer* plain) {
    CipherContext ctx = newContext();
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv) != 1) {
        forward_log("LVLoadLoadKeyBagFile", "Can't create decryptor: %d", -1);
        return -7;
    }
    WipedBuffer out(cipher.size() + kLVIVSize);
    if (out.size() != cipher.size() + kLVIVSize) {
        forward_log("LVLoadLoadKeyBagFile", "Can't allocate decryption buffer");
        return -5;
    }
    int written = 0;
    if (EVP_DecryptUpdate(ctx.get(), out.data(), &written, cipher.data(), int(cipher.size())) !=
        1) {
        forward_log("LVLoadLoadKeyBagFile", "Unable to decrypt: %d", -1);
        return -7;
    }
    int final = 0;
    if (EVP_DecryptFinal_ex(ctx.get(), out.data() + written, &final) != 1) {
        forward_log("LVLoadLoadKeyBagFile", "Unable to finalize: %d", -1);
        return -7;
    }
    *plain = WipedBuffer(out.data(), size_t(written + final));
    return 0;
}

bool lv_random_bytes(uint8_t* bytes, size_t length) {
    return RAND_bytes(bytes, int(length)) == 1;
}

} // namespace lockvaultd
