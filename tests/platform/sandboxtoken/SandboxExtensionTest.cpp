/*
 * Issues tokens for a file and tries to consume them under conditions that should or should not be
 * accepted. A token is tied to the file as it was at issue and to the issuing process; consuming
 * it yields a handle of at least 1, or 0 when it is refused. The first group of tests issues and
 * consumes within this process, and the second uses a helper program so that issuer and consumer
 * are different processes.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/sandboxtoken/SandboxExtension.h"
#include "tests/support/Device.h"
#include "tests/support/WaitUntil.h"

using namespace platform;
using platform::sandboxtoken::SandboxExtension;
namespace fs = std::filesystem;

namespace {

// Both are paths on the device and must go through hostPath() before the host's file system can
// use them. They share a directory, so creating one parent is enough for both.
constexpr const char* kDocument = "/private/var/mobile/Containers/Data/Stopwatch/Documents/lap.txt";
constexpr const char* kOtherDocument = "/private/var/mobile/Containers/Data/Stopwatch/Documents/other.txt";

class SandboxExtensionTestBase : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(fs::path(device_.hostPath(kDocument)).parent_path());
        ASSERT_TRUE(writeFileAtomically(device_.hostPath(kDocument), "lap 1"));
        ASSERT_TRUE(writeFileAtomically(device_.hostPath(kOtherDocument), "other"));
    }
    std::string document() const { return device_.hostPath(kDocument); }

    testsupport::Device device_;
};

// Issued and consumed by this process.
using SandboxExtensionTest = SandboxExtensionTestBase;

TEST_F(SandboxExtensionTest, ATokenNamesTheFileAsItWasWhenIssued) {
    // Each attempt receives a valid token, may change the file system behind it, and returns the
    // token to present. The path to present it for is given separately.
    struct Case {
        const char* name;
        std::function<std::string(const std::string& token)> attempt; // the token to try
        std::string path;
    };
    Case cases[] = {
        {"another file", [](const std::string& t) { return t; }, device_.hostPath(kOtherDocument)},
        {"the file replaced",
         [&](const std::string& t) {
             // The path stays the same but now leads to different contents, so a token that merely
             // recorded the path would wrongly pass.
             EXPECT_TRUE(writeFileAtomically(document(), "forged"));
             return t;
         },
         document()},
        {"the path a link to another file",
         [&](const std::string& t) {
             // The old file has to go first, because a symlink cannot be created over an existing
             // name.
             fs::remove(document());
             fs::create_symlink(device_.hostPath(kOtherDocument), document());
             return t;
         },
         document()},
        {"a token naming a path", [](const std::string&) { return std::string("../../etc/passwd"); },
         document()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous case. Removing a symlink deletes the link and not its target, so the
        // fresh document is not written through to the other file.
        fs::remove(document());
        ASSERT_TRUE(writeFileAtomically(document(), "lap 1"));
        auto token = SandboxExtension::issueFileToken(document());
        ASSERT_TRUE(token) << token.error().description();
        // The attempt runs while the arguments are evaluated, so its changes are in place before
        // the token is consumed. The pid is the true issuer's, which leaves the case itself as the
        // reason for the 0.
        EXPECT_EQ(SandboxExtension::consumeFileToken(c.path, c.attempt(*token), getpid()), 0);
    }
}

TEST_F(SandboxExtensionTest, AHandleIsReleasedOnce) {
    auto token = SandboxExtension::issueFileToken(document());
    ASSERT_TRUE(token);
    int64_t handle = sandboxtoken::TQCheckFileAndConsumeSandboxTokenForProcessID(document(), *token, getpid());
    // The handle must be a real one, or the two releases below would prove nothing.
    ASSERT_GE(handle, 1);
    EXPECT_TRUE(sandboxtoken::SandboxExtensionRelease(handle));
    EXPECT_FALSE(sandboxtoken::SandboxExtensionRelease(handle));
}

TEST_F(SandboxExtensionTest, NoTokenForAFileTheIssuerCannotReach) {
    EXPECT_FALSE(SandboxExtension::issueFileToken(device_.hostPath("/private/var/none")));
    // This directory exists, so the refusal shows that existence alone is not enough for a token.
    EXPECT_FALSE(SandboxExtension::issueFileToken(fs::path(document()).parent_path().string()));
}

// Issued in one process, consumed in others.
class SandboxExtensionProcessTest : public SandboxExtensionTestBase {
protected:
    // A process that issues a token for the document and stays.
    std::unique_ptr<testsupport::Process> startIssuer(std::string& token) {
        auto tokenFile = device_.scratch("token");
        auto started = testsupport::Process::start(
            device_.launch({SANDBOXTOKENCTL_PATH, "issue", document(), tokenFile}));
        EXPECT_TRUE(started);
        if (!started)
            return nullptr;
        // The issuer runs on its own and hands the token over through this file, so the test has
        // to wait for it to appear.
        EXPECT_TRUE(testsupport::waitUntil([&] { return fs::exists(tokenFile); }));
        auto read = readFile(tokenFile);
        // A failed read gives an empty token, which the caller can detect.
        token = read ? *read : "";
        // The caller must hold on to the process for as long as the token is needed, because a
        // token ends with its issuer.
        return std::move(*started);
    }
    // The helper prints the handle and exits with 0, or prints 0 and exits with 1 when the token
    // is refused.
    testsupport::Device::RunResult consumeElsewhere(const std::string& token, pid_t pid) {
        return device_.run(SANDBOXTOKENCTL_PATH, {"consume", document(), token, std::to_string(pid)});
    }
};

TEST_F(SandboxExtensionProcessTest, ATokenIsConsumedOnceAndOnlyForItsIssuer) {
    std::string token;
    auto issuer = startIssuer(token);
    ASSERT_TRUE(issuer);
    ASSERT_FALSE(token.empty());

    // Tried first on purpose: a refused attempt with the wrong pid must not use up the token,
    // which the next call still consumes.
    EXPECT_EQ(SandboxExtension::consumeFileToken(document(), token, getpid()), 0) << "wrong pid";
    auto first = consumeElsewhere(token, issuer->pid());
    EXPECT_EQ(first.exitCode, 0) << first.out << first.err;
    EXPECT_GE(std::stoll(first.out), 1);
    auto again = consumeElsewhere(token, issuer->pid());
    EXPECT_EQ(again.exitCode, 1) << "reuse";
    EXPECT_EQ(again.out, "0\n");
}

TEST_F(SandboxExtensionProcessTest, ATokenDiesWithItsIssuer) {
    std::string token;
    auto issuer = startIssuer(token);
    ASSERT_TRUE(issuer);
    // Read while the process is still running; after the stop the same file, token and pid are
    // presented, so only the issuer's end can explain the refusal.
    pid_t pid = issuer->pid();
    issuer->stop();
    EXPECT_EQ(SandboxExtension::consumeFileToken(document(), token, pid), 0);
}

} // namespace
