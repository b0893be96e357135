// Files both ways: 200 MB arrive byte-equal with their metadata, and the sender may remove its
// file as soon as the send returns.
#include "platform/hop/HOPConstants.h"
#include "tests/platform/hop/HOPProcessFixture.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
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
                    "kind=photo", "--meta", "size:int=200"});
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

// The descriptor form sends the file that was opened, whatever its path names by then.
TEST_F(HOPResourceTest, ADescriptorSendReadsTheOpenFileNotThePath) {
    pair(kPhoneA);
    auto s = open();
    ASSERT_TRUE(s);
    const std::string file = files_.file("opened.bin");
    const uint64_t digest = writePattern(file, 4096, 5);
    FileDescriptor opened(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(opened.valid());
    std::filesystem::remove(file);
    writePattern(file, 4096, 6);
    std::string id;
    Error error;
    ASSERT_TRUE(s->sendResourceWithDescriptor(opened, {{"name", "opened.bin"}},
                                              {HOPDefaultPairedDevice}, 100, {}, &id, &error))
        << error.description();
    EXPECT_FALSE(s->sendResourceWithDescriptor(FileDescriptor(), {}, {HOPDefaultPairedDevice}, 100,
                                               {}, &id, &error));
    auto r = phone({"expect", "--id", kPhoneA, "--save-dir", files_.file("phone")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto got = printed(r.out);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(digestOf(got[0]["payload"].asString()), digest);
}

// A resource delivered again goes in a fresh copy; the file the receiver that went away was
// given is removed, so what nobody holds does not stay in the spool.
TEST_F(HOPResourceTest, WhatAReceiverThatWentAwayWasGivenLeavesTheSpool) {
    pair(kPhoneA);
    auto first = open(kManualService, true);
    ASSERT_TRUE(first);
    const std::string file = files_.file("again.bin");
    writePattern(file, 4096, 9);
    auto sending = std::async(std::launch::async, [&] {
        return phone({"send", "--id", kPhoneA, "--service", kManualService, "--file", file});
    });
    auto heard = log_->waitKind("resource");
    ASSERT_TRUE(heard);
    const std::string given = heard->payload.asDictionary().find("path")->second.asString();
    ASSERT_TRUE(std::filesystem::exists(given));
    first.reset();
    auto second = open(kManualService, true);
    ASSERT_TRUE(second);
    ASSERT_TRUE(log_->waitFor([](const std::vector<Heard>& all) {
        return std::count_if(all.begin(), all.end(),
                             [](const Heard& h) { return h.kind == "resource"; }) == 2;
    }));
    Heard again;
    for (const auto& h : log_->all())
        if (h.kind == "resource")
            again = h;
    const std::string copy = again.payload.asDictionary().find("path")->second.asString();
    EXPECT_NE(copy, given);
    EXPECT_TRUE(std::filesystem::exists(copy));
    EXPECT_FALSE(std::filesystem::exists(given));
    std::filesystem::remove(copy);
    second->sendAckForMessageWithContext(again.context);
    auto r = sending.get();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(device_.hostPath(kHOPSpoolDirectory)));
}

// Nothing in the spool outlives the hopd that made it: a file a receiver never took, or one a
// transfer cut by a crash left, is removed when hopd starts.
TEST_F(HOPResourceTest, SpoolFilesLeftFromAnEarlierRunAreRemovedAtStart) {
    const std::string spool = device_.hostPath(kHOPSpoolDirectory);
    std::filesystem::create_directories(spool);
    writePattern(spool + "/left-by-a-crash", 4096, 1);
    const pid_t first = device_.servicePid(kHOPServiceLabel);
    auto control = device_.control();
    ASSERT_TRUE(control.ok());
    ASSERT_TRUE(control->stop(kHOPServiceLabel).ok());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            pid_t now = device_.servicePid(kHOPServiceLabel);
            return now != 0 && now != first;
        },
        std::chrono::seconds(30)));
    ASSERT_TRUE(waitForHopd());
    // hopd answers on the socket svcmgr holds before its router has swept.
    EXPECT_TRUE(testsupport::waitUntil([&] { return std::filesystem::is_empty(spool); },
                                       std::chrono::seconds(10)));
}

} // namespace
} // namespace hoptest
