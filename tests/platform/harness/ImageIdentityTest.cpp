// A request is judged by the program that wrote it, not by whatever the connecting process
// runs when the service gets round to it: exec'ing a signed program after writing a request
// gains nothing, a verified client that execs unsigned code loses its connection, and a
// signed client that never execs keeps its identity. Each against a service that svcmgr
// starts for the connection (cold) and one already running (warm).
#include "platform/foundation/DevicePath.h"
#include "tests/platform/harness/HarnessTestPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace harnesstest {
namespace {

const char* const kSignedIdentifier = "com.velbin.test.harness-client";
constexpr int kRaceRounds = 50;

std::string contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ImageIdentityTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_TRUE(device_.addService(echoServiceDefinition()).ok());
        ASSERT_TRUE(device_.start().ok());
    }

    bool cold() const { return GetParam(); }

    // Cold: the daemon is not running, svcmgr starts it for the connection. Warm: it runs.
    void prepareService() {
        if (cold()) {
            if (device_.servicePid(kEchoLabel) == 0)
                return;
            auto control = device_.control();
            ASSERT_TRUE(control.ok());
            ASSERT_TRUE(control->stop(kEchoLabel).ok());
            ASSERT_TRUE(testsupport::waitUntil([&] { return device_.servicePid(kEchoLabel) == 0; }));
            return;
        }
        if (device_.servicePid(kEchoLabel) == 0)
            runClient(device_, clientPath(), {"echo", "wake"});
        ASSERT_NE(device_.servicePid(kEchoLabel), 0);
    }

    // The unsigned client writes its request, hands the socket to a child and execs the signed
    // client; what the child got back.
    std::string raceOnce(int round) {
        const std::string out = files_.file("race-" + std::to_string(round));
        auto run = device_.run(execClientPath(), {"race", kEchoService, out, signedClientPath(),
                                                  kEchoService, "echo", "x"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(testsupport::waitUntil([&] { return !contents(out).empty(); }, std::chrono::seconds(30)));
        return contents(out);
    }

    testsupport::Device device_{{.timeScale = testsupport::kTestTimeScale, .withKernel = true}};
    testsupport::TempDir files_{"image-identity"};
};

TEST_P(ImageIdentityTest, ExecOfASignedProgramAfterTheRequestGainsNothing) {
    for (int round = 0; round < kRaceRounds; ++round) {
        SCOPED_TRACE(round);
        prepareService();
        std::string reply = raceOnce(round);
        // Served as the unsigned client it was, or not at all once the image changed.
        EXPECT_TRUE(reply == "identifier=" || reply == "invalid") << reply;
        if (HasFailure())
            return;
    }
}

TEST_P(ImageIdentityTest, VerifiedClientThatExecsUnsignedCodeIsRefusedFromItsNextRequest) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        prepareService();
        auto run = device_.run(signedExecClientPath(),
                               {"verified-then-exec", kEchoService, execClientPath()});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, std::string("first identifier=") + kSignedIdentifier +
                               "\nsecond invalid\n");
    }
}

TEST_P(ImageIdentityTest, SignedClientThatNeverExecsKeepsItsIdentity) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        prepareService();
        ClientReport report = runClient(device_, signedClientPath(), {"peer"});
        EXPECT_EQ(field(report.reply, "identifier"), platform::Value(kSignedIdentifier));
        EXPECT_EQ(field(report.reply, "pid"), platform::Value(int64_t(report.pid)));
        ClientReport unsignedReport = runClient(device_, clientPath(), {"peer"});
        EXPECT_TRUE(field(unsignedReport.reply, "identifier").isNull());
    }
}

INSTANTIATE_TEST_SUITE_P(ColdAndWarm, ImageIdentityTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Cold" : "Warm"; });

} // namespace
} // namespace harnesstest
