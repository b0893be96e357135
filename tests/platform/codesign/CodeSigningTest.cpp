/*
 * Signs real executables in a temporary directory and checks the result from outside: it verifies,
 * it still runs, and no other file is left beside it. The fixture gives each test a new copy of an
 * unsigned helper and a newly generated key, whose public half does the verifying. Signing changes
 * the program in place, so a refused signing is checked by comparing the bytes before and after.
 * One test reads a payload from a prebuilt helper without any key.
 */
#include "platform/codesign/CodeSigning.h"

#include "platform/codesign/CodeSigningError.h"
#include "platform/codesign/CodeVerification.h"
#include "tests/platform/codesign/TestFiles.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::codesign {
namespace {

using namespace codesigntest;

// Counts the directory's direct entries; the default-constructed iterator is the end. The program
// is the only file these tests put there, so anything above 1 was left by signing.
size_t entriesIn(const std::string& dir) {
    return size_t(std::distance(std::filesystem::directory_iterator(dir), {}));
}

// program is initialised from dir, so dir has to be declared first. The key is optional because it
// is only generated in SetUp, where a failure can be asserted.
class CodeSigningTest : public ::testing::Test {
protected:
    void SetUp() override {
        copyFile(CODESIGN_HELPER_UNSIGNED, program);
        auto k = PrivateKey::generate();
        ASSERT_TRUE(k);
        key.emplace(*k);
    }

    testsupport::TempDir dir{"codesign"};
    std::string program = dir.file("program");
    std::optional<PrivateKey> key;
};

TEST_F(CodeSigningTest, SignedProgramVerifiesAndStillRuns) {
    CodeSigningIdentity identity{"com.velbin.test.fresh", {{"granted", true}, {"n", 2}}};
    Status st = signExecutable(program, identity, *key);
    ASSERT_TRUE(st) << st.error().description();

    auto verified = verifyExecutable(program, key->publicKey());
    ASSERT_TRUE(verified) << verified.error().description();
    EXPECT_EQ(*verified, identity);
    EXPECT_EQ(runToExit(program), 0);
    // Compares the complete mode, so a rewritten file that lost its execute bits, or gained
    // others, fails.
    EXPECT_EQ(std::filesystem::status(program).permissions(), std::filesystem::perms(0755));
    EXPECT_EQ(entriesIn(dir.path()), 1u) << "temporary files left behind";
}

TEST_F(CodeSigningTest, AnAppendedXOSliceIsRecordedSignedAndRuns) {
    // The bytes are i * 7 modulo 256, for example 3 at index 37. As 7 is odd the pattern repeats
    // only after 256 bytes, so a slice written a few bytes off does not compare equal.
    Data slice(300);
    for (size_t i = 0; i < slice.size(); ++i)
        slice[i] = uint8_t(i * 7);
    CodeSigningIdentity identity{"com.velbin.test.xo", {}};
    identity.platformBinary = true;
    Status st = signExecutableWithXOSlice(program, identity, *key, slice);
    ASSERT_TRUE(st) << st.error().description();

    auto verified = verifyExecutable(program, key->publicKey());
    ASSERT_TRUE(verified) << verified.error().description();
    EXPECT_TRUE(verified->platformBinary);
    ASSERT_TRUE(verified->xoSliceOffset);
    uint64_t at = *verified->xoSliceOffset;
    // The slice has to start on a 16-byte boundary, whatever length the program had before it.
    EXPECT_EQ(at % 16, 0u);
    Data bytes = readBytes(program);
    // The slice must reach exactly to the end of the file. This also keeps the comparison below
    // inside bytes, hence the ASSERT.
    ASSERT_EQ(bytes.size(), at + slice.size());
    EXPECT_TRUE(std::equal(slice.begin(), slice.end(), bytes.begin() + ptrdiff_t(at)));
    EXPECT_EQ(runToExit(program), 0);

    // The slice is covered by the signature like the rest of the file.
    flipByte(program, at + 5);
    EXPECT_FALSE(verifyExecutable(program, key->publicKey()));
}

// Re-signing must replace the section: a second one would leave the file unverifiable.
TEST_F(CodeSigningTest, ResigningReplacesIdentifierAndEntitlements) {
    ASSERT_TRUE(signExecutable(program, {"com.velbin.first", {{"old", true}}}, *key));
    uint64_t firstSize = std::filesystem::file_size(program);
    CodeSigningIdentity second{"com.velbin.second", {{"new", "value"}}};
    Status st = signExecutable(program, second, *key);
    ASSERT_TRUE(st) << st.error().description();

    auto verified = verifyExecutable(program, key->publicKey());
    ASSERT_TRUE(verified) << verified.error().description();
    EXPECT_EQ(*verified, second);
    // Allows for a payload of slightly different length. One more ELF64 section header alone takes
    // 64 bytes, so a file that gained a whole section breaks this strict bound.
    EXPECT_LT(std::filesystem::file_size(program), firstSize + 64);
    EXPECT_EQ(runToExit(program), 0);
}

TEST_F(CodeSigningTest, RefusedSigningLeavesTheFileAlone) {
    struct Case {
        const char* name;
        std::string contents; // empty: keep the unsigned program
        CodeSigningIdentity identity;
    };
    // The cases fail for different reasons: the file, the identifier, and an entitlement value
    // that has no encoding. For the last one, dup(0) supplies a real descriptor to put in the
    // value.
    const Case cases[] = {
        {"not an executable", "#!/bin/sh\necho hi\n", {"com.velbin.script", {}}},
        {"empty identifier", "", {"", {}}},
        {"unencodable entitlement", "", {"com.velbin.fd", {{"fd", FileDescriptor(::dup(0))}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The program is written anew each round, so no case starts from what an earlier one left.
        if (!c.contents.empty())
            writeBytes(program, Data(c.contents.begin(), c.contents.end()));
        else
            copyFile(CODESIGN_HELPER_UNSIGNED, program);
        Data before = readBytes(program);
        Status st = signExecutable(program, c.identity, *key);
        ASSERT_FALSE(st);
        EXPECT_EQ(st.error().domain(), kCodeSigningErrorDomain);
        EXPECT_EQ(readBytes(program), before);
        EXPECT_EQ(entriesIn(dir.path()), 1u) << "temporary files left behind";
    }
}

TEST_F(CodeSigningTest, UnverifiedPayloadIsReadableWithoutTheKey) {
    auto payload = readUnverifiedPayload(CODESIGN_HELPER_STRANGER);
    ASSERT_TRUE(payload) << payload.error().description();
    ASSERT_NE(payload->find("Identifier"), nullptr);
    EXPECT_EQ(*payload->find("Identifier"), Value("com.velbin.test.stranger"));
    // A file without a signature is reported as Unsigned even when no key is involved.
    EXPECT_EQ(readUnverifiedPayload(CODESIGN_HELPER_UNSIGNED).error().code(),
              int64_t(CodeSigningErrorCode::Unsigned));
}

} // namespace
} // namespace platform::codesign
