/*
 * Converts the signature section between raw bytes and a SignatureBlob. decode checks the layout
 * only; comparing the hash and checking the signature are left to its callers. encode is
 * signedBytes plus the signature, so the bytes written and the bytes signed cannot drift apart.
 */
#include "platform/codesign/SignatureBlob.h"

#include "platform/codesign/CodeSigningError.h"

#include <algorithm>
#include <cstring>

namespace platform::codesign {

static constexpr char kBlobMagic[8] = {'V', 'L', 'B', 'S', 'I', 'G', '0', '1'};

// Least significant byte first: 2C 01 00 00 reads as 300. The caller must have checked that four
// bytes exist at the offset.
static uint32_t blobU32(std::span<const uint8_t> bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

static void putBlobU32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(v >> (8 * i));
}

static Error malformedBlob(const std::string& what) {
    return codesignError(CodeSigningErrorCode::MalformedSignature,
                         "malformed signature section: " + what);
}

Result<SignatureBlob> SignatureBlob::decode(std::span<const uint8_t> bytes) {
    // The smallest section, with an empty payload, is 16 + 32 + 64 = 112 bytes. This check must
    // precede the fixed-offset reads below.
    if (bytes.size() < kHeaderSize + kHashSize + kSignatureSize)
        return malformedBlob("too short");
    if (std::memcmp(bytes.data(), kBlobMagic, sizeof kBlobMagic) != 0)
        return malformedBlob("bad magic");
    if (blobU32(bytes, 8) != kVersion)
        return malformedBlob("unknown version");
    uint32_t length = blobU32(bytes, 12);
    if (length > kMaxPayloadSize)
        return malformedBlob("payload too large");
    // Equality rejects both truncated and trailing bytes: a 100-byte payload needs exactly 212.
    // The subspans below rely on it.
    if (bytes.size() != kHeaderSize + length + kHashSize + kSignatureSize)
        return malformedBlob("payload length does not match section size");

    SignatureBlob blob;
    auto rest = bytes.subspan(kHeaderSize);
    blob.payload.assign(rest.begin(), rest.begin() + length);
    rest = rest.subspan(length);
    std::copy_n(rest.begin(), kHashSize, blob.hash.begin());
    std::copy_n(rest.begin() + kHashSize, kSignatureSize, blob.signature.begin());
    return blob;
}

// Does not read the signature field, so it can be called before that is filled in.
Data SignatureBlob::signedBytes() const {
    Data out(kHeaderSize + payload.size() + kHashSize);
    std::memcpy(out.data(), kBlobMagic, sizeof kBlobMagic);
    putBlobU32(out.data() + 8, kVersion);
    putBlobU32(out.data() + 12, uint32_t(payload.size()));
    std::copy(payload.begin(), payload.end(), out.begin() + kHeaderSize);
    std::copy(hash.begin(), hash.end(), out.begin() + kHeaderSize + payload.size());
    return out;
}

Data SignatureBlob::encode() const {
    Data out = signedBytes();
    out.insert(out.end(), signature.begin(), signature.end());
    return out;
}

} // namespace platform::codesign
