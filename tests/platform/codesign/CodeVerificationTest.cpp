/*
 * Checks when an executable or a running process is accepted as signed, and which error code each
 * refusal carries. Prebuilt helpers serve as input: one signed with the platform key, one signed
 * by a stranger and one unsigned. Tests that damage a file work on a copy in the temporary
 * directory, while process tests start a helper and verify it by pid. Refusals mostly go through
 * expectRefused, so a file refused for the wrong reason fails too.
 */
#include "platform/codesign/CodeVerification.h"

#include "platform/codesign/CodeSigningError.h"
#include "platform/codesign/PlatformKey.h"
#include "platform/codesign/SignatureBlob.h"
#include "platform/foundation/DevicePath.h"
#include "tests/platform/codesign/TestFiles.h"
#include "tests/support/TempDir.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace platform::codesign {
namespace {

using Code = CodeSigningErrorCode;
using namespace codesigntest;

class CodeVerificationTest : public ::testing::Test {
protected:
    testsupport::TempDir dir{"codesign"};
    PublicKey key = platformKey();

    // Returns the path of a new copy of the signed helper, which the caller may damage or replace.
    // Calls with the same name share one path.
    std::string signedCopy(const std::string& name = "copy") {
        std::string path = dir.file(name);
        copyFile(CODESIGN_HELPER_SIGNED, path);
        return path;
    }
};

// Pins the domain and the code as well as the failure. The ASSERT leaves only this function, so
// the calling test carries on. r.value() is read only when the check fails, which is when r does
// hold an identity.
void expectRefused(const Result<CodeSigningIdentity>& r, Code code) {
    ASSERT_FALSE(r) << "verified as " << r.value().identifier;
    EXPECT_EQ(r.error().domain(), kCodeSigningErrorDomain);
    EXPECT_EQ(r.error().code(), int64_t(code)) << r.error().description();
}

TEST_F(CodeVerificationTest, SignedHelperHasTheIdentityItWasBuiltWith) {
    auto identity = verifyExecutable(CODESIGN_HELPER_SIGNED, key);
    ASSERT_TRUE(identity) << identity.error().description();
    EXPECT_EQ(identity->identifier, "com.velbin.test.signed");
    EXPECT_TRUE(identity->hasBooleanEntitlement("com.velbin.test.enabled"));
    EXPECT_FALSE(identity->hasBooleanEntitlement("com.velbin.test.disabled"));
    // The entitlement is there with the value false. The check above alone would also pass if it
    // were absent.
    EXPECT_TRUE(identity->entitlement("com.velbin.test.disabled").isBool());
    EXPECT_TRUE(identity->entitlementContainsString("com.velbin.test.name", "hello"));
    EXPECT_TRUE(identity->entitlementContainsString("com.velbin.test.groups", "group.beta"));
    EXPECT_EQ(identity->entitlement("com.velbin.test.level"), Value(3));
    // The five are enabled, disabled, name, groups and level, so nothing was added to them or
    // dropped.
    EXPECT_EQ(identity->entitlements.size(), 5u);
}

TEST_F(CodeVerificationTest, UnsignedAndStrangerSignedAreRefused) {
    expectRefused(verifyExecutable(CODESIGN_HELPER_UNSIGNED, key), Code::Unsigned);
    expectRefused(verifyExecutable(CODESIGN_HELPER_STRANGER, key), Code::BadSignature);

    auto strangerKey = PublicKey::load(CODESIGN_STRANGER_PUBKEY);
    ASSERT_TRUE(strangerKey);
    auto identity = verifyExecutable(CODESIGN_HELPER_STRANGER, *strangerKey);
    // Under its own key the stranger's file verifies, so the refusal above is due to the key and
    // not to a broken file.
    ASSERT_TRUE(identity) << identity.error().description();
    EXPECT_EQ(identity->identifier, "com.velbin.test.stranger");
    expectRefused(verifyExecutable(CODESIGN_HELPER_SIGNED, *strangerKey), Code::BadSignature);
}

TEST_F(CodeVerificationTest, AnyChangedByteIsRefused) {
    std::string original = CODESIGN_HELPER_SIGNED;
    Data bytes = readBytes(original);
    ElfSection sig = signatureSectionOf(original);
    auto reader = ElfSectionReader::parse(bytes);
    ASSERT_TRUE(reader);
    auto text = reader->find(".text");
    ASSERT_TRUE(text);
    // The section holds header, payload, hash and signature in that order, and only the payload
    // varies in length. What remains after the three fixed sizes is the payload, and the offsets
    // below are built on this.
    uint64_t payloadLength = sig.size - SignatureBlob::kHeaderSize - SignatureBlob::kHashSize -
                             SignatureBlob::kSignatureSize;

    struct Case {
        const char* name;
        uint64_t offset;
        Code code;
    };
    // The code tells which check failed. Changing the payload or the signature breaks the
    // signature itself, giving BadSignature. Changing the stored hash, or bytes outside the
    // section, leaves hash and file in disagreement, giving Altered. Offset 24 is where the entry
    // point starts in an ELF64 header. The bytes on either side of the section show that the hash
    // covers the file right up to it.
    const Case cases[] = {
        {"code", text->offset + text->size / 2, Code::Altered},
        {"ELF header entry point", 24, Code::Altered},
        {"byte just before the section", sig.offset - 1, Code::Altered},
        {"byte just after the section", sig.offset + sig.size, Code::Altered},
        {"payload", sig.offset + SignatureBlob::kHeaderSize + payloadLength / 2,
         Code::BadSignature},
        {"hash", sig.offset + SignatureBlob::kHeaderSize + payloadLength, Code::Altered},
        {"signature", sig.offset + sig.size - 1, Code::BadSignature},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name doubles as the file name, so each flip hits its own untouched copy.
        std::string path = signedCopy(c.name);
        // Without this, a copy that never verified would pass as a refused change.
        ASSERT_TRUE(verifyExecutable(path, key)) << "copy should verify";
        flipByte(path, c.offset);
        expectRefused(verifyExecutable(path, key), c.code);
    }
}

TEST_F(CodeVerificationTest, TruncatedOrExtendedFilesAreRefused) {
    Data bytes = readBytes(CODESIGN_HELPER_SIGNED);

    Data longer = bytes;
    longer.push_back(0);
    writeBytes(dir.file("longer"), longer);
    expectRefused(verifyExecutable(dir.file("longer"), key), Code::Altered);

    // Only the refusal is asserted for the shortened file, not its code.
    Data shorter(bytes.begin(), bytes.end() - 1);
    writeBytes(dir.file("shorter"), shorter);
    EXPECT_FALSE(verifyExecutable(dir.file("shorter"), key));
}

TEST_F(CodeVerificationTest, MissingFileOrDirectoryIsAnError) {
    expectRefused(verifyExecutable(dir.file("absent"), key), Code::Io);
    // A directory exists but is no executable, so it counts as malformed and not as a read error.
    expectRefused(verifyExecutable(dir.path(), key), Code::MalformedFile);
}

TEST_F(CodeVerificationTest, RunningProcessesAreIdentifiedByTheirExecutable) {
    RunningHelper trusted(CODESIGN_HELPER_SIGNED);
    RunningHelper unsigned_(CODESIGN_HELPER_UNSIGNED);
    RunningHelper stranger(CODESIGN_HELPER_STRANGER);

    auto identity = verifyProcess(trusted.pid(), key);
    ASSERT_TRUE(identity) << identity.error().description();
    EXPECT_EQ(identity->identifier, "com.velbin.test.signed");
    expectRefused(verifyProcess(unsigned_.pid(), key), Code::Unsigned);
    expectRefused(verifyProcess(stranger.pid(), key), Code::BadSignature);
}

// The image a process runs is what counts, not whatever now sits at its path.
TEST_F(CodeVerificationTest, ProcessKeepsItsIdentityWhenItsFileIsReplaced) {
    std::string path = signedCopy();
    RunningHelper helper(path);
    std::string unsignedPath = dir.file("unsigned");
    copyFile(CODESIGN_HELPER_UNSIGNED, unsignedPath);
    // rename swaps the directory entry and leaves the old file alive for the process that runs it.
    // Overwriting the file in place would not do, as Linux refuses to write to an executable that
    // is running.
    ASSERT_EQ(std::rename(unsignedPath.c_str(), path.c_str()), 0);

    expectRefused(verifyExecutable(path, key), Code::Unsigned);
    auto identity = verifyProcess(helper.pid(), key);
    ASSERT_TRUE(identity) << identity.error().description();
    EXPECT_EQ(identity->identifier, "com.velbin.test.signed");
}

TEST_F(CodeVerificationTest, ProcessIsCheckedWithTheKeyUnderTheDeviceRoot) {
    setDeviceRoot(dir.file("root"));
    RunningHelper helper(CODESIGN_HELPER_SIGNED);
    // Called without a key, verifyProcess looks for one under the device root, where none has been
    // installed yet. The same process is then judged under two keys in turn, so a key kept from an
    // earlier call would give a wrong answer.
    expectRefused(verifyProcess(helper.pid()), Code::KeyUnavailable);

    ASSERT_TRUE(installPublicKey(dir.file("root"), CODESIGN_STRANGER_PUBKEY));
    expectRefused(verifyProcess(helper.pid()), Code::BadSignature);

    ASSERT_TRUE(installPublicKey(dir.file("root"), CODESIGN_PLATFORM_PUBKEY));
    auto identity = verifyProcess(helper.pid());
    ASSERT_TRUE(identity) << identity.error().description();
    EXPECT_EQ(identity->identifier, "com.velbin.test.signed");
}

TEST_F(CodeVerificationTest, ProcessThatIsGoneIsAnError) {
    pid_t gone = 0;
    {
        // The helper lives only inside this block, so the pid is copied out to be used after the
        // process has ended.
        RunningHelper helper(CODESIGN_HELPER_SIGNED);
        gone = helper.pid();
    }
    expectRefused(verifyProcess(gone, key), Code::Io);
}

} // namespace
} // namespace platform::codesign
