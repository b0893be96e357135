// Files both ways: 200 MB arrive byte-equal with their metadata, and the sender may remove its
// file as soon as the send returns.
#include "platform/hop/HOPConstants.h"
#include "tests/platform/hop/HOPProcessFixture.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace hoptest {
namespace {

using namespace platform;
using namespace platform::hop;

constexpr size_t kSize = 200u << 20;

// A file of `size` bytes of a pattern seeded by `seed`; answers its digest.
uint64_t writePattern(const std::string& path, size_t size, uint64_t seed) {
    std::ofstream out(path, std::ios::binary);
    std::vector<uint64_t> block(1 << 16);
    uint64_t x = seed, digest = 1469598103934665603ull;
    for (size_t written = 0; written < size;) {
        for (auto& w : block) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            w = x;
        }
        size_t n = std::min(size - written, block.size() * sizeof(uint64_t));
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(n));
        const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
        for (size_t i = 0; i < n; ++i)
            digest = (digest ^ bytes[i]) * 1099511628211ull;
        written += n;
    }
    return digest;
}

uint64_t digestOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    uint64_t digest = 1469598103934665603ull;
    while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i)
            digest = (digest ^ uint8_t(buffer[size_t(i)])) * 1099511628211ull;
    }
    return digest;
}

class HOPResourceTest : public HOPProcessTest {
protected:
    testsupport::TempDir files_{"hop-files"};
};

TEST_F(HOPResourceTest, TwoHundredMegabytesFromTheWatchArriveWhenTheFileIsGoneAtOnce) {
    pair(kPhoneA);
    auto s = open();
    ASSERT_TRUE(s);
    const std::string file = files_.file("outgoing.bin");
    const uint64_t digest = writePattern(file, kSize, 7);
    const Dictionary metadata{{"name", "outgoing.bin"}, {"n", 7}};
    std::string id;
    Error error;
    ASSERT_TRUE(s->sendResourceAtURL(file, metadata, {HOPDefaultPairedDevice}, 100, {}, &id, &error))
        << error.description();
    std::filesystem::remove(file);

    auto r = phone({"expect", "--id", kPhoneA, "--save-dir", files_.file("phone")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto got = printed(r.out);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["type"], Value("resource"));
    EXPECT_EQ(got[0]["identifier"], Value(id));
    EXPECT_EQ(got[0]["metadata"], Value(metadata));
    const std::string received = got[0]["payload"].asString();
    EXPECT_EQ(std::filesystem::file_size(received), kSize);
    EXPECT_EQ(digestOf(received), digest);
    auto sent = log_->waitKind("sent", id);
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sent->ok);
}

// Without a directory to save to, the phone keeps what it receives in a directory it makes
// afresh, private to its user: none whose name could be known, and made first, in advance.
TEST_F(HOPResourceTest, WithoutASaveDirectoryThePhoneSpoolsIntoAFreshPrivateDirectory) {
    pair(kPhoneA);
    auto s = open();
    ASSERT_TRUE(s);
    const std::string file = files_.file("small.bin");
    const uint64_t digest = writePattern(file, 4096, 3);
    std::string id;
    Error error;
    ASSERT_TRUE(s->sendResourceAtURL(file, {{"name", "small.bin"}}, {HOPDefaultPairedDevice}, 100, {}, &id, &error))
        << error.description();

    const std::string tmp = files_.file("tmp");
    std::filesystem::create_directory(tmp);
    auto r = device_.run(testsupport::builtProgram("tools/phone/phone"), {"expect", "--id", kPhoneA},
                         {"TMPDIR=" + tmp});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto got = printed(r.out);
    ASSERT_EQ(got.size(), 1u);
    const std::filesystem::path received = got[0]["payload"].asString();
    EXPECT_EQ(digestOf(received), digest);
    const std::filesystem::path spool = received.parent_path();
    EXPECT_EQ(spool.parent_path(), std::filesystem::path(tmp));
    EXPECT_EQ(spool.filename().string().rfind("phone-spool.", 0), 0u) << spool;
    EXPECT_EQ(std::filesystem::status(spool).permissions(), std::filesystem::perms::owner_all);
}

TEST_F(HOPResourceTest, TwoHundredMegabytesFromThePhoneAreSpooledForTheClient) {
    pair(kPhoneA);
    auto s = open();
    ASSERT_TRUE(s);
    const std::string file = files_.file("incoming.bin");
    const uint64_t digest = writePattern(file, kSize, 11);
    auto r = phone({"send", "--id", kPhoneA, "--service", kService, "--file", file, "--meta",
                    "kind=photo", "--meta", "size=200"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto heard = log_->waitKind("resource");
    ASSERT_TRUE(heard);
    const Dictionary& got = heard->payload.asDictionary();
    EXPECT_EQ(got.find("metadata")->second, Value(Dictionary{{"kind", "photo"}, {"size", 200}}));
    const std::string spooled = got.find("path")->second.asString();
    EXPECT_EQ(spooled.rfind(device_.hostPath(kHOPSpoolDirectory), 0), 0u) << spooled;
    EXPECT_EQ(std::filesystem::file_size(spooled), kSize);
    EXPECT_EQ(digestOf(spooled), digest);
    EXPECT_EQ(heard->context.uniqueIDOverride, kPhoneA);
    // The client owns the spooled file.
    EXPECT_TRUE(std::filesystem::remove(spooled));
}

} // namespace
} // namespace hoptest
