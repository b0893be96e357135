/*
 * Checks digests against fixed hex strings, computed both in one call and by streaming the same
 * input in pieces. One table drives both tests, so a new row is tried both ways. The remaining
 * tests cover algorithms that are refused and a digest that is used after final.
 */
#include "platform/digest/Digest.h"
#include "platform/foundation/Hex.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using platform::Digest;
using platform::DigestAlgorithm;

// 56 bytes: a padding byte and an 8-byte length make 65, one too many for a 64-byte block, so a
// second block is needed. SHA-384 and SHA-512 have 128-byte blocks and still fit it in one.
static const std::string kTwoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
// 1000000 is 15625 * 64, so with 64-byte blocks the last block is padding alone; with 128-byte
// blocks half a block of data is left over.
static const std::string kMillionA(1000000, 'a');

// input points at one of the static strings in this file, which last as long as the table; a row
// holds no copy.
struct Vector {
    DigestAlgorithm algorithm;
    const std::string* input;
    const char* hex;
};

static const std::string kEmpty;
static const std::string kAbc = "abc";

// Each algorithm is paired with the same four inputs. The longer hex values are written as two
// adjacent literals, which the compiler joins into one string.
static const Vector kVectors[] = {
    {DigestAlgorithm::MD5, &kEmpty, "d41d8cd98f00b204e9800998ecf8427e"},
    {DigestAlgorithm::MD5, &kAbc, "900150983cd24fb0d6963f7d28e17f72"},
    {DigestAlgorithm::MD5, &kTwoBlocks, "8215ef0796a20bcaaae116d3876c664a"},
    {DigestAlgorithm::MD5, &kMillionA, "7707d6ae4e027c70eea2a935c2296f21"},
    {DigestAlgorithm::SHA1, &kEmpty, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {DigestAlgorithm::SHA1, &kAbc, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {DigestAlgorithm::SHA1, &kTwoBlocks, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {DigestAlgorithm::SHA1, &kMillionA, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {DigestAlgorithm::SHA224, &kEmpty, "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f"},
    {DigestAlgorithm::SHA224, &kAbc, "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
    {DigestAlgorithm::SHA224, &kTwoBlocks,
     "75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525"},
    {DigestAlgorithm::SHA224, &kMillionA,
     "20794655980c91d8bbb4c1ea97618a4bf03f42581948b2ee4ee7ad67"},
    {DigestAlgorithm::SHA256, &kEmpty,
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {DigestAlgorithm::SHA256, &kAbc,
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {DigestAlgorithm::SHA256, &kTwoBlocks,
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {DigestAlgorithm::SHA256, &kMillionA,
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {DigestAlgorithm::SHA384, &kEmpty,
     "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da"
     "274edebfe76f65fbd51ad2f14898b95b"},
    {DigestAlgorithm::SHA384, &kAbc,
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed"
     "8086072ba1e7cc2358baeca134c825a7"},
    {DigestAlgorithm::SHA384, &kTwoBlocks,
     "3391fdddfc8dc7393707a65b1b4709397cf8b1d162af05abfe8f450de5f36bc6"
     "b0455a8520bc4e6f5fe95b1fe3c8452b"},
    {DigestAlgorithm::SHA384, &kMillionA,
     "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b"
     "07b8b3dc38ecc4ebae97ddd87f3d8985"},
    {DigestAlgorithm::SHA512, &kEmpty,
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
     "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
    {DigestAlgorithm::SHA512, &kAbc,
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
     "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    {DigestAlgorithm::SHA512, &kTwoBlocks,
     "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c335"
     "96fd15c13b1b07f9aa1d3bea57789ca031ad85c7a71dd70354ec631238ca3445"},
    {DigestAlgorithm::SHA512, &kMillionA,
     "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
     "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
};

TEST(DigestTest, OneShotMatchesKnownVectors) {
    for (const auto& v : kVectors) {
        // The trace gives the input's size and not its text, which can be a million characters
        // long.
        SCOPED_TRACE(std::string(v.hex) + " over " + std::to_string(v.input->size()) + " bytes");
        auto digest = Digest::compute(v.algorithm, *v.input);
        ASSERT_TRUE(digest.ok());
        EXPECT_EQ(platform::hexString(*digest), v.hex);
        // The length is in bytes, half the number of hex digits: 64 digits for SHA256 are 32
        // bytes.
        EXPECT_EQ(digest->size(), Digest::length(v.algorithm));
    }
}

TEST(DigestTest, StreamedEqualsOneShotForAnyChunking) {
    for (const auto& v : kVectors) {
        // Chunks of 1 and 7 leave partial blocks between updates, and 64 is exactly one block for
        // the algorithms up to SHA256. 65536 takes the short inputs whole and cuts the million
        // bytes into 16 pieces.
        for (size_t chunk : {size_t(1), size_t(7), size_t(64), size_t(65536)}) {
            SCOPED_TRACE(std::string(v.hex) + " in chunks of " + std::to_string(chunk));
            // Only the million-byte input is over this limit; it would need a million updates for
            // each algorithm.
            if (chunk == 1 && v.input->size() > 10000)
                continue;
            auto digest = Digest::create(v.algorithm);
            ASSERT_TRUE(digest.ok());
            std::string_view rest = *v.input;
            // An empty input skips the loop, so final is then called with no update before it.
            while (!rest.empty()) {
                // The last piece may be shorter: a million bytes in sevens leaves a single byte at
                // the end.
                auto n = std::min(chunk, rest.size());
                ASSERT_TRUE(digest->update(rest.substr(0, n)).ok());
                rest.remove_prefix(n);
            }
            auto out = digest->final();
            ASSERT_TRUE(out.ok());
            EXPECT_EQ(platform::hexString(*out), v.hex);
        }
    }
}

TEST(DigestTest, WeakAlgorithmsAreRefusedNotComputed) {
    for (auto algorithm : {DigestAlgorithm::MD2, DigestAlgorithm::MD4}) {
        auto digest = Digest::create(algorithm);
        ASSERT_FALSE(digest.ok());
        // Domain and code together mark this as a refusal, so a caller can tell it from other
        // failures.
        EXPECT_EQ(digest.error().domain(), platform::kDigestErrorDomain);
        EXPECT_EQ(digest.error().code(), int64_t(platform::DigestError::Refused));
        EXPECT_FALSE(Digest::compute(algorithm, kAbc).ok());
    }
}

TEST(DigestTest, UseAfterFinalFails) {
    auto digest = Digest::create(DigestAlgorithm::SHA256);
    ASSERT_TRUE(digest.ok());
    // The first final succeeds even though no data was given. After it the object is spent: both
    // more data and a second final return an error.
    ASSERT_TRUE(digest->final().ok());
    EXPECT_FALSE(digest->update(kAbc).ok());
    EXPECT_FALSE(digest->final().ok());
}
