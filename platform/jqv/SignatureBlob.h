#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/jqv/Certificate.h"

namespace platform::jqv {

// Our signature in an XO slice's code-signature data (or a detached signature file):
//   "JQVS", a big-endian 32-bit length, then a binary property list of that length:
//   { Content: data, Certificates: [DER data, leaf first] (signed only), Signature: data }.
// Content is itself a binary property list, the bytes the signer signed (SHA-256):
//   { SigningID: string, Entitlements: dictionary (optional),
//     CodeHashes: [{ CPUType, CPUSubtype, Hash }], ResourcesHash: data (optional) }.
// An ad hoc signature has no certificates and no signature.
inline constexpr uint8_t kSignatureMagic[4] = {'J', 'Q', 'V', 'S'};
inline constexpr size_t kMaxSignatureSize = 4u << 20;

struct SliceCodeHash {
    uint32_t cpuType = 0;
    uint32_t cpuSubtype = 0;
    Data hash;
};

struct SignatureContent {
    std::string signingId;
    std::optional<Dictionary> entitlements;
    std::vector<SliceCodeHash> codeHashes;
    std::optional<Data> resourcesHash;
};

class SignatureBlob {
public:
    static Result<SignatureBlob> decode(std::span<const uint8_t> bytes);

    static Result<Data> encodeContent(const SignatureContent& content);
    // The blob around signed content bytes; certificates and signature empty for ad hoc.
    static Result<Data> encode(const Data& contentBytes, const std::vector<Data>& certificates,
                               const Data& signature);

    const SignatureContent& content() const { return content_; }
    const Data& contentBytes() const { return contentBytes_; }
    const std::vector<Certificate>& certificates() const { return certificates_; }
    bool isAdHoc() const { return certificates_.empty(); }
    // SHA-256 of the signed content: what the trust cache lists.
    Result<Data> contentHash() const;
    // Whether the signature verifies with the leaf certificate's key.
    Status verifySignature() const;

private:
    SignatureContent content_;
    Data contentBytes_;
    std::vector<Certificate> certificates_;
    Data signature_;
};

} // namespace platform::jqv
