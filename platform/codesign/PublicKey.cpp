#include "platform/codesign/PublicKey.h"

#include "platform/codesign/CodeSigningError.h"
#include "platform/codesign/OpenSsl.h"
#include "platform/foundation/AtomicFile.h"

#include <mutex>
#include <openssl/crypto.h>
#include <openssl/pem.h>
#include <optional>
#include <string>
#include <unordered_set>

namespace platform::codesign {

// libcrypto frees its locks in an exit handler while pool threads may still verify a peer
// (a process returning from main does not stop them): leave its state to the exit itself.
// Made before main, ahead of the first use that would register that handler.
[[maybe_unused]] static const int kCryptoKeptAtExit =
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);

static constexpr size_t kMaxKeyFileSize = 64 * 1024;

static Error keyError(const std::string& what) {
    return codesignError(CodeSigningErrorCode::KeyUnavailable, what);
}

static openssl::Pkey rawPublicKey(const PublicKey::Bytes& bytes) {
    return openssl::Pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes.data(), bytes.size()));
}

Result<PublicKey> PublicKey::fromPem(std::string_view pem) {
    openssl::Bio bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
    if (!bio)
        return keyError("out of memory");
    openssl::Pkey key(PEM_read_bio_PUBKEY(bio.get(), nullptr, openssl::noPassphrase, nullptr));
    if (!key)
        return keyError("not a PEM public key: " + openssl::lastError());
    if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        return keyError("public key is not Ed25519");
    Bytes bytes;
    size_t len = bytes.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), bytes.data(), &len) != 1 || len != bytes.size())
        return keyError("cannot read public key: " + openssl::lastError());
    return PublicKey(bytes);
}

Result<PublicKey> PublicKey::load(const std::string& path) {
    auto contents = readFile(path, kMaxKeyFileSize);
    if (!contents)
        return keyError("cannot read public key " + path + ": " +
                        contents.error().localizedDescription());
    // Verifiers load the key for every check, and decoding PEM costs far more than reading
    // the file: the same text gives the same key.
    // Never destroyed: threads still verifying while the process exits may use it.
    struct Last {
        std::mutex mutex;
        std::string pem;
        std::optional<PublicKey> key;
    };
    static Last* last = new Last;
    std::lock_guard lock(last->mutex);
    if (last->key && last->pem == *contents)
        return *last->key;
    auto key = fromPem(*contents);
    if (key) {
        last->pem = *contents;
        last->key = *key;
    }
    return key;
}

Result<std::string> PublicKey::pem() const {
    openssl::Pkey key = rawPublicKey(bytes_);
    openssl::Bio bio(BIO_new(BIO_s_mem()));
    if (!key || !bio || PEM_write_bio_PUBKEY(bio.get(), key.get()) != 1)
        return keyError("cannot encode public key: " + openssl::lastError());
    return openssl::bioContents(bio.get());
}

Status PublicKey::save(const std::string& path) const {
    auto text = pem();
    if (!text)
        return text.error();
    return writeFileAtomically(path, *text, 0644);
}

namespace {

// Signatures that verified in this process, with their key and message: the check is a pure
// function of the three, and a verifier often meets the same file twice in a row (a listing,
// then the run of what it listed) before the file is old enough for the verification cache.
class VerifiedSignatures {
public:
    static VerifiedSignatures& shared() {
        // Never destroyed: threads still verifying while the process exits may use it.
        static auto* verified = new VerifiedSignatures;
        return *verified;
    }

    static std::string entry(const PublicKey::Bytes& key, std::span<const uint8_t> message,
                             std::span<const uint8_t, PublicKey::kSignatureSize> signature) {
        std::string text(key.begin(), key.end());
        text.append(signature.begin(), signature.end());
        text.append(message.begin(), message.end());
        return text;
    }
    bool contains(const std::string& entry) {
        std::lock_guard lock(mutex_);
        return entries_.count(entry) != 0;
    }
    void add(std::string entry) {
        if (entry.size() > kMaxEntryBytes)
            return;
        std::lock_guard lock(mutex_);
        if (entries_.size() >= kCapacity)
            entries_.clear();
        entries_.insert(std::move(entry));
    }

private:
    static constexpr size_t kCapacity = 512;
    static constexpr size_t kMaxEntryBytes = 16 * 1024;

    std::mutex mutex_;
    std::unordered_set<std::string> entries_;
};

} // namespace

bool PublicKey::verify(std::span<const uint8_t> message,
                       std::span<const uint8_t, kSignatureSize> signature) const {
    std::string entry = VerifiedSignatures::entry(bytes_, message, signature);
    if (VerifiedSignatures::shared().contains(entry))
        return true;
    openssl::Pkey key = rawPublicKey(bytes_);
    openssl::MdCtx ctx(EVP_MD_CTX_new());
    if (!key || !ctx)
        return false;
    bool ok = EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
              EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(),
                               message.size()) == 1;
    ERR_clear_error();
    if (ok)
        VerifiedSignatures::shared().add(std::move(entry));
    return ok;
}

} // namespace platform::codesign
