#include "platform/codesign/PrivateKey.h"

#include "platform/codesign/CodeSigningError.h"
#include "platform/codesign/OpenSsl.h"
#include "platform/foundation/AtomicFile.h"

#include <openssl/crypto.h>
#include <openssl/pem.h>

namespace platform::codesign {

static constexpr size_t kMaxKeyFileSize = 64 * 1024;

static Error privateKeyError(const std::string& what) {
    return codesignError(CodeSigningErrorCode::KeyUnavailable, what);
}

static openssl::Pkey rawPrivateKey(const PrivateKey::Bytes& bytes) {
    return openssl::Pkey(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes.data(), bytes.size()));
}

// Both halves of an Ed25519 key held by libcrypto.
static Result<std::pair<PrivateKey::Bytes, PublicKey::Bytes>> rawHalves(EVP_PKEY* key) {
    if (EVP_PKEY_get_id(key) != EVP_PKEY_ED25519)
        return privateKeyError("private key is not Ed25519");
    PrivateKey::Bytes priv;
    PublicKey::Bytes pub;
    size_t privLen = priv.size(), pubLen = pub.size();
    if (EVP_PKEY_get_raw_private_key(key, priv.data(), &privLen) != 1 ||
        EVP_PKEY_get_raw_public_key(key, pub.data(), &pubLen) != 1 || privLen != priv.size() ||
        pubLen != pub.size())
        return privateKeyError("cannot read private key: " + openssl::lastError());
    return std::pair{priv, pub};
}

Result<PrivateKey> PrivateKey::generate() {
    openssl::Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key)
        return privateKeyError("cannot generate key: " + openssl::lastError());
    auto halves = rawHalves(key.get());
    if (!halves)
        return halves.error();
    PrivateKey out(halves->first, PublicKey(halves->second));
    OPENSSL_cleanse(halves->first.data(), halves->first.size());
    return out;
}

Result<PrivateKey> PrivateKey::fromPem(std::string_view pem) {
    openssl::Bio bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
    if (!bio)
        return privateKeyError("out of memory");
    openssl::Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, openssl::noPassphrase, nullptr));
    if (!key)
        return privateKeyError("not a PEM private key: " + openssl::lastError());
    auto halves = rawHalves(key.get());
    if (!halves)
        return halves.error();
    PrivateKey out(halves->first, PublicKey(halves->second));
    OPENSSL_cleanse(halves->first.data(), halves->first.size());
    return out;
}

Result<PrivateKey> PrivateKey::load(const std::string& path) {
    auto contents = readFile(path, kMaxKeyFileSize);
    if (!contents)
        return privateKeyError("cannot read private key " + path + ": " +
                               contents.error().localizedDescription());
    auto key = fromPem(*contents);
    OPENSSL_cleanse(contents->data(), contents->size());
    return key;
}

Result<std::string> PrivateKey::pem() const {
    openssl::Pkey key = rawPrivateKey(bytes_);
    openssl::Bio bio(BIO_new(BIO_s_mem()));
    if (!key || !bio ||
        PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return privateKeyError("cannot encode private key: " + openssl::lastError());
    return openssl::bioContents(bio.get());
}

Status PrivateKey::save(const std::string& path) const {
    auto text = pem();
    if (!text)
        return text.error();
    Status st = writeFileAtomically(path, *text, 0600);
    OPENSSL_cleanse(text->data(), text->size());
    return st;
}

PrivateKey::~PrivateKey() {
    OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

Result<PrivateKey::Signature> PrivateKey::sign(std::span<const uint8_t> message) const {
    openssl::Pkey key = rawPrivateKey(bytes_);
    openssl::MdCtx ctx(EVP_MD_CTX_new());
    Signature sig;
    size_t len = sig.size();
    if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), sig.data(), &len, message.data(), message.size()) != 1 ||
        len != sig.size())
        return codesignError(CodeSigningErrorCode::SigningFailed,
                             "cannot sign: " + openssl::lastError());
    return sig;
}

} // namespace platform::codesign
