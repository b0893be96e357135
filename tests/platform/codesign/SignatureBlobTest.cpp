#include "platform/codesign/SignatureBlob.h"

#include "platform/codesign/CodeSigningError.h"

#include <functional>
#include <gtest/gtest.h>

namespace platform::codesign {
namespace {

SignatureBlob sampleBlob() {
    SignatureBlob blob;
    blob.payload = {1, 2, 3, 4, 5};
    blob.hash.fill(0xaa);
    blob.signature.fill(0xbb);
    return blob;
}

TEST(SignatureBlobTest, LayoutAndRoundTrip) {
    SignatureBlob blob = sampleBlob();
    Data bytes = blob.encode();
    ASSERT_EQ(bytes.size(), 16u + 5 + 32 + 64);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "VLBSIG01");
    EXPECT_EQ(bytes[8], 1);  // version, little-endian
    EXPECT_EQ(bytes[12], 5); // payload length
    EXPECT_EQ(bytes[16], 1);
    EXPECT_EQ(bytes[21], 0xaa);
    EXPECT_EQ(bytes[53], 0xbb);

    Data covered = blob.signedBytes();
    EXPECT_EQ(covered, Data(bytes.begin(), bytes.end() - 64));

    auto decoded = SignatureBlob::decode(bytes);
    ASSERT_TRUE(decoded) << decoded.error().description();
    EXPECT_EQ(decoded->payload, blob.payload);
    EXPECT_EQ(decoded->hash, blob.hash);
    EXPECT_EQ(decoded->signature, blob.signature);
}

TEST(SignatureBlobTest, MalformedBlobsAreErrors) {
    struct Case {
        const char* name;
        std::function<void(Data&)> damage;
    };
    const Case cases[] = {
        {"empty", [](Data& b) { b.clear(); }},
        {"shorter than fixed parts", [](Data& b) { b.resize(100); }},
        {"bad magic", [](Data& b) { b[3] = 'X'; }},
        {"unknown version", [](Data& b) { b[8] = 2; }},
        {"length larger than section", [](Data& b) { b[12] = 6; }},
        {"length smaller than section", [](Data& b) { b[12] = 4; }},
        {"length near 4 GiB", [](Data& b) { b[15] = 0xff; }},
        {"trailing byte", [](Data& b) { b.push_back(0); }},
        {"missing byte", [](Data& b) { b.pop_back(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Data bytes = sampleBlob().encode();
        c.damage(bytes);
        auto decoded = SignatureBlob::decode(bytes);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().code(), int64_t(CodeSigningErrorCode::MalformedSignature));
    }
}

} // namespace
} // namespace platform::codesign
