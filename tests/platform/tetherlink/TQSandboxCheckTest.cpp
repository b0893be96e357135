/*
 * Checks when a sandbox token opens its file and when it is refused. SetUp issues one token for a
 * newly written file, and the tests hand it to the check or open helper, which returns a handle of
 * at least 1 on success and 0 on refusal. A success uses the token up while a refusal leaves it
 * usable, so several refused cases can share one token before a last call consumes it.
 */
#include "platform/foundation/AtomicFile.h"
#include "platform/sandboxtoken/SandboxExtension.h"
#include "platform/tetherlink/TQHelpers.h"
#include "tests/support/Device.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace platform;
using namespace platform::tetherlink;
using platform::sandboxtoken::SandboxExtension;
namespace stdfs = std::filesystem;

class TQSandboxCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        stdfs::create_directories(dir_);
        // The file has to exist before the token for it is issued.
        ASSERT_TRUE(writeFileAtomically(file_, "data"));
        auto token = SandboxExtension::issueFileToken(file_);
        ASSERT_TRUE(token.ok());
        token_ = *token;
    }

    // Members are built in this order: dir_ needs device_, and file_ needs dir_.
    testsupport::Device device_;
    std::string dir_ = device_.hostPath("/private/var/mobile/Documents");
    std::string file_ = dir_ + "/sent.txt";
    std::string token_;
};

TEST_F(TQSandboxCheckTest, TheIssuingProcessesTokenOpensItsFileOnce) {
    int64_t handle = TQCheckFileAndConsumeSandboxTokenForProcessID(file_, token_, getpid());
    EXPECT_GE(handle, 1);
    EXPECT_TRUE(TQReleaseSandboxExtension(handle));
    // The first release ended the handle, so a second has nothing to release.
    EXPECT_FALSE(TQReleaseSandboxExtension(handle));
    EXPECT_EQ(TQCheckFileAndConsumeSandboxTokenForProcessID(file_, token_, getpid()), 0);
}

TEST_F(TQSandboxCheckTest, ALinkADirectoryARelativePathOrAnotherProcessIsRefusedAndTheTokenKept) {
    const std::string link = dir_ + "/link.txt";
    stdfs::create_symlink(file_, link);
    // Names the same file from the current folder, so only the form of the path can be the cause
    // of the refusal.
    const std::string relative = stdfs::relative(file_, stdfs::current_path()).string();
    struct Case {
        const char* name;
        std::string path;
        pid_t pid;
    };
    const Case cases[] = {
        {"a link to the file", link, getpid()},
        {"the folder", dir_, getpid()},
        {"a relative path", relative, getpid()},
        {"another process", file_, getppid()},
        {"no path", "", getpid()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TQCheckFileAndConsumeSandboxTokenForProcessID(c.path, token_, c.pid), 0);
    }
    // Had one of the refusals above consumed the token, this would return 0.
    int64_t handle = TQCheckFileAndConsumeSandboxTokenForProcessID(file_, token_, getpid());
    EXPECT_GE(handle, 1);
    TQReleaseSandboxExtension(handle);
}

// The open form hands back the file the token names, and refuses a path that now names
// another file or something that is no regular file, keeping the token.
TEST_F(TQSandboxCheckTest, TheOpenFormReadsTheTokensFileOrNothing) {
    const std::string aside = dir_ + "/aside.txt";
    struct Case {
        const char* name;
        std::function<void()> swap;
    };
    const Case cases[] = {
        {"another file in its place",
         [&] {
             // A rename keeps the original file itself, so moving it back restores the very file
             // the token was issued for; a fresh copy would be another file.
             stdfs::rename(file_, aside);
             ASSERT_TRUE(writeFileAtomically(file_, "other"));
         }},
        {"a link in its place",
         [&] {
             stdfs::rename(file_, aside);
             stdfs::create_symlink(aside, file_);
         }},
        {"a FIFO in its place",
         [&] {
             stdfs::rename(file_, aside);
             // Opening a FIFO for reading blocks while it has no writer, so a plain blocking open
             // would hang here instead of failing.
             ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.swap();
        FileDescriptor file;
        EXPECT_EQ(TQOpenFileAndConsumeSandboxTokenForProcessID(file_, token_, getpid(), &file), 0);
        EXPECT_FALSE(file.valid());
        // For the link case this deletes the link, not the file set aside behind it.
        stdfs::remove(file_);
        stdfs::rename(aside, file_);
    }
    FileDescriptor file;
    int64_t handle = TQOpenFileAndConsumeSandboxTokenForProcessID(file_, token_, getpid(), &file);
    ASSERT_GE(handle, 1);
    char bytes[8] = {};
    // Four bytes are read into a zeroed buffer of eight, so the text is terminated for the
    // comparison below.
    EXPECT_EQ(::pread(file.get(), bytes, sizeof bytes, 0), 4);
    EXPECT_STREQ(bytes, "data");
    TQReleaseSandboxExtension(handle);
}

} // namespace
