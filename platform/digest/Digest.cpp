#include "platform/digest/Digest.h"

#include <openssl/evp.h>

namespace platform {

struct Digest::Context {
    EVP_MD_CTX* ctx = nullptr;
    bool finished = false;
    ~Context() { EVP_MD_CTX_free(ctx); }
};

static Error digestError(DigestError code, const std::string& description) {
    return Error::withDescription(kDigestErrorDomain, int64_t(code), description);
}

static const EVP_MD* evpFor(DigestAlgorithm algorithm) {
    switch (algorithm) {
    case DigestAlgorithm::MD5: return EVP_md5();
    case DigestAlgorithm::SHA1: return EVP_sha1();
    case DigestAlgorithm::SHA224: return EVP_sha224();
    case DigestAlgorithm::SHA256: return EVP_sha256();
    case DigestAlgorithm::SHA384: return EVP_sha384();
    case DigestAlgorithm::SHA512: return EVP_sha512();
    case DigestAlgorithm::MD2:
    case DigestAlgorithm::MD4: return nullptr;
    }
    return nullptr;
}

size_t Digest::length(DigestAlgorithm algorithm) {
    switch (algorithm) {
    case DigestAlgorithm::MD2:
    case DigestAlgorithm::MD4:
    case DigestAlgorithm::MD5: return 16;
    case DigestAlgorithm::SHA1: return 20;
    case DigestAlgorithm::SHA224: return 28;
    case DigestAlgorithm::SHA256: return 32;
    case DigestAlgorithm::SHA384: return 48;
    case DigestAlgorithm::SHA512: return 64;
    }
    return 0;
}

Digest::Digest(DigestAlgorithm algorithm, std::unique_ptr<Context> context)
    : algorithm_(algorithm), context_(std::move(context)) {}
Digest::Digest(Digest&&) noexcept = default;
Digest& Digest::operator=(Digest&&) noexcept = default;
Digest::~Digest() = default;

Result<Digest> Digest::create(DigestAlgorithm algorithm) {
    const EVP_MD* md = evpFor(algorithm);
    if (!md)
        return digestError(DigestError::Refused, "MD2 and MD4 digests are not computed");
    auto context = std::make_unique<Context>();
    context->ctx = EVP_MD_CTX_new();
    if (!context->ctx || EVP_DigestInit_ex(context->ctx, md, nullptr) != 1)
        return digestError(DigestError::Failed, "cannot start the digest");
    return Digest(algorithm, std::move(context));
}

Status Digest::update(std::span<const uint8_t> bytes) {
    if (context_->finished)
        return digestError(DigestError::Finished, "digest already finished");
    if (EVP_DigestUpdate(context_->ctx, bytes.data(), bytes.size()) != 1)
        return digestError(DigestError::Failed, "cannot update the digest");
    return {};
}

Status Digest::update(std::string_view bytes) {
    return update(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

Result<Digest::Bytes> Digest::final() {
    if (context_->finished)
        return digestError(DigestError::Finished, "digest already finished");
    context_->finished = true;
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned size = 0;
    if (EVP_DigestFinal_ex(context_->ctx, out.data(), &size) != 1)
        return digestError(DigestError::Failed, "cannot finish the digest");
    out.resize(size);
    return out;
}

Result<Digest::Bytes> Digest::compute(DigestAlgorithm algorithm, std::span<const uint8_t> bytes) {
    auto digest = create(algorithm);
    if (!digest)
        return digest.error();
    PLATFORM_TRY(digest->update(bytes));
    return digest->final();
}

Result<Digest::Bytes> Digest::compute(DigestAlgorithm algorithm, std::string_view bytes) {
    return compute(algorithm,
                   std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

} // namespace platform
