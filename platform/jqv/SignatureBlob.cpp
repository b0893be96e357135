/*
 * Packs and unpacks the signature data that belongs to an executable, and checks the signer's
 * signature over it. decode peels two nested property lists: the outer one holds the content bytes
 * and the signer, and readContent turns the content bytes into fields. Those bytes are kept
 * exactly as read, because contentHash and verifySignature both run over them. To build a
 * signature, encodeContent comes first, the caller signs its result, and encode wraps the two
 * together.
 */
#include "platform/jqv/SignatureBlob.h"

#include "platform/digest/Digest.h"
#include "platform/foundation/PropertyList.h"
#include "platform/jqv/JQVError.h"
#include "platform/jqv/OpenSslHandles.h"
#include "platform/jqv/XOImage.h"

#include <cstring>

namespace platform::jqv {

namespace {

constexpr size_t kMaxCertificates = 8;
// A signature lists one hash per slice, and parsing refuses a fat file with more than
// kXOMaxFatArchs slices.
constexpr size_t kMaxCodeHashes = kXOMaxFatArchs;

const PropertyListLimits kLimits{32, 1u << 16};

Error malformed(const std::string& what) {
    return jqvFailure(kJQVErrorSignatureMalformed, what);
}

Result<Value> readDictionary(std::span<const uint8_t> bytes) {
    auto value = readBinaryPropertyList(bytes, kLimits);
    if (!value)
        return malformed("signature is not a property list");
    if (!value->isDictionary())
        return malformed("signature is not a dictionary");
    return value;
}

Result<SliceCodeHash> readCodeHash(const Value& entry) {
    const Value* type = entry.find("CPUType");
    const Value* subtype = entry.find("CPUSubtype");
    const Value* hash = entry.find("Hash");
    if (!type || !type->isInteger() || !subtype || !subtype->isInteger() || !hash ||
        !hash->isData() || hash->asData().size() != Digest::length(DigestAlgorithm::SHA256))
        return malformed("bad code hash entry");
    return SliceCodeHash{uint32_t(type->asUInt()), uint32_t(subtype->asUInt()), hash->asData()};
}

// An absent optional key leaves its field unset, while a key of the wrong type fails the whole
// signature. An entitlements dictionary that is present but empty still counts as set.
Result<SignatureContent> readContent(std::span<const uint8_t> bytes) {
    auto dict = readDictionary(bytes);
    PLATFORM_TRY(dict);
    SignatureContent content;
    const Value* id = dict->find("SigningID");
    if (!id || !id->isString() || id->asString().empty())
        return malformed("no signing identifier");
    content.signingId = id->asString();
    if (const Value* e = dict->find("Entitlements")) {
        if (!e->isDictionary())
            return malformed("entitlements are not a dictionary");
        content.entitlements = e->asDictionary();
    }
    const Value* hashes = dict->find("CodeHashes");
    if (!hashes || !hashes->isArray() || hashes->count() == 0 || hashes->count() > kMaxCodeHashes)
        return malformed("no code hashes");
    for (const auto& entry : hashes->asArray()) {
        auto hash = readCodeHash(entry);
        PLATFORM_TRY(hash);
        content.codeHashes.push_back(std::move(*hash));
    }
    if (const Value* r = dict->find("ResourcesHash")) {
        if (!r->isData() || r->asData().size() != Digest::length(DigestAlgorithm::SHA256))
            return malformed("bad resources hash");
        content.resourcesHash = r->asData();
    }
    return content;
}

} // namespace

// The length excludes the 8 bytes of magic and length: 00 00 01 2C means a property list of 300
// bytes, so at least 308 must be given. Bytes after that are ignored, so a caller can pass a whole
// signature area. Input without the magic counts as unsigned, but damage behind the magic counts
// as malformed.
Result<SignatureBlob> SignatureBlob::decode(std::span<const uint8_t> bytes) {
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignatureMagic, 4) != 0)
        return jqvFailure(kJQVErrorNotSigned, "no signature blob");
    uint32_t length = uint32_t(bytes[4]) << 24 | uint32_t(bytes[5]) << 16 |
                      uint32_t(bytes[6]) << 8 | uint32_t(bytes[7]);
    // The size test above guarantees 8 bytes, so the subtraction cannot wrap.
    if (length > kMaxSignatureSize || length > bytes.size() - 8)
        return malformed("signature length exceeds its data");
    auto outer = readDictionary(bytes.subspan(8, length));
    PLATFORM_TRY(outer);
    SignatureBlob blob;
    const Value* content = outer->find("Content");
    if (!content || !content->isData())
        return malformed("no signed content");
    blob.contentBytes_ = content->asData();
    auto parsed = readContent(blob.contentBytes_);
    PLATFORM_TRY(parsed);
    blob.content_ = std::move(*parsed);
    const Value* certs = outer->find("Certificates");
    const Value* signature = outer->find("Signature");
    // With neither key the signature is ad hoc; with just one of them it fails below.
    if (!certs && !signature)
        return blob;
    if (!certs || !certs->isArray() || certs->count() == 0 || certs->count() > kMaxCertificates ||
        !signature || !signature->isData())
        return malformed("bad signer");
    for (const auto& der : certs->asArray()) {
        if (!der.isData())
            return malformed("certificate is not data");
        auto cert = Certificate::createWithData(der.asData());
        PLATFORM_TRY(cert);
        blob.certificates_.push_back(std::move(*cert));
    }
    blob.signature_ = signature->asData();
    return blob;
}

// Nothing is checked here, but readContent refuses an empty signingId, an empty list of code
// hashes and a hash that is not SHA-256 sized, so the caller must fill these in.
Result<Data> SignatureBlob::encodeContent(const SignatureContent& content) {
    Dictionary dict{{"SigningID", content.signingId}};
    if (content.entitlements)
        dict["Entitlements"] = *content.entitlements;
    Array hashes;
    for (const auto& h : content.codeHashes)
        hashes.push_back(Dictionary{{"CPUType", uint64_t(h.cpuType)},
                                    {"CPUSubtype", uint64_t(h.cpuSubtype)},
                                    {"Hash", h.hash}});
    dict["CodeHashes"] = std::move(hashes);
    if (content.resourcesHash)
        dict["ResourcesHash"] = *content.resourcesHash;
    return writeBinaryPropertyList(dict);
}

// Without certificates the signature argument is dropped, since decode takes a signature without
// certificates as malformed.
Result<Data> SignatureBlob::encode(const Data& contentBytes, const std::vector<Data>& certificates,
                                   const Data& signature) {
    Dictionary outer{{"Content", contentBytes}};
    if (!certificates.empty()) {
        Array certs(certificates.begin(), certificates.end());
        outer["Certificates"] = std::move(certs);
        outer["Signature"] = signature;
    }
    auto plist = writeBinaryPropertyList(outer);
    PLATFORM_TRY(plist);
    Data out(kSignatureMagic, kSignatureMagic + 4);
    uint32_t length = uint32_t(plist->size());
    // High byte first, as decode reads it: 300 becomes 00 00 01 2C.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(length >> shift));
    out.insert(out.end(), plist->begin(), plist->end());
    return out;
}

Result<Data> SignatureBlob::contentHash() const {
    return Digest::compute(DigestAlgorithm::SHA256, contentBytes_);
}

Status SignatureBlob::verifySignature() const {
    if (certificates_.empty())
        return jqvFailure(kJQVErrorSignatureInvalid, "no signer");
    // The key is borrowed from the certificate and must not be freed; it is null when the public
    // key cannot be decoded.
    EVP_PKEY* key = X509_get0_pubkey(certificates_.front().x509());
    openssl::MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!key || !ctx ||
        EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) != 1)
        return jqvFailure(kJQVErrorSignatureInvalid, openssl::lastError());
    // Gives 1 for a match, 0 for a mismatch and possibly a negative value for other errors, so
    // anything but 1 has to count as failure.
    int ok = EVP_DigestVerify(ctx.get(), signature_.data(), signature_.size(), contentBytes_.data(),
                              contentBytes_.size());
    // Drops what a failed verification left in OpenSSL's error queue, so that a later lastError
    // does not report it.
    ERR_clear_error();
    if (ok != 1)
        return jqvFailure(kJQVErrorSignatureInvalid, "the signature does not verify");
    return {};
}

} // namespace platform::jqv
