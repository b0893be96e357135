// An unsigned caller that invokes an operation gated by "com.velbin.keystore.device", hands
// the socket to a forked child and execs a program that holds the entitlement gains nothing:
// the child reads the refusal (error 1) or a closed connection. Against a lockvaultd that
// svcmgr is starting again (cold) and a running one (warm).
#include "keybag/launch/LVServiceDefinition.h"
#include "keybag/service/LVTUBEProtocol.h"
#include "platform/foundation/PropertyList.h"
#include "platform/tube/ErrorCoding.h"
#include "tests/keybag/support/KeybagServiceClient.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace lockvaultd {
namespace {

using platform::Value;

constexpr int kRounds = 20;
constexpr auto kPatience = std::chrono::seconds(30);
// Gated by the device entitlement, no arguments: error 0 for an entitled caller.
constexpr const char* kGated = "passcodeUnlockStartWithReply:";

std::string contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The error code an invocation reply ends with; -1 for a body that is no such reply.
int replyError(const std::string& xml) {
    auto body = platform::readPropertyList(
        std::span(reinterpret_cast<const uint8_t*>(xml.data()), xml.size()));
    if (!body || !body->isArray() || body->asArray().empty())
        return -1;
    auto error = platform::tube::errorFromValue(body->asArray().back());
    return error ? static_cast<int>(error->code()) : 0;
}

class LockvaultdImageIdentityTest : public ::testing::TestWithParam<bool> {
protected:
    // A restored device booting: the manager runs the early-boot pass, then lockvaultd.
    void SetUp() override {
        auto started = device_.start();
        ASSERT_TRUE(started.ok()) << started.error().description();
        ASSERT_TRUE(testsupport::waitUntil([&] { return device_.servicePid(kLVServiceLabel) != 0; },
                                           kPatience));
    }

    bool cold() const { return GetParam(); }

    // Cold: the daemon was just killed and the manager brings it back for the request.
    void prepareService() {
        pid_t pid = 0;
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return (pid = device_.servicePid(kLVServiceLabel)) != 0; }, kPatience));
        if (!cold())
            return;
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return device_.servicePid(kLVServiceLabel) != pid; }, kPatience));
    }

    // What the child that kept the unsigned caller's socket read.
    std::string raceOnce(int round, const std::string& request) {
        const std::string out = files_.file("race-" + std::to_string(round));
        auto run = device_.run(
            testsupport::builtProgram("tests/platform/harness/harness_exec_client"),
            {"race-request", kLVTUBEServiceName, out, "invoke", request,
             testsupport::builtProgram("tests/keybag/clients/keybag_client_device"),
             "getDeviceLockState:needsExtended:withReply:", "--int", "-1", "--bool", "0"});
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_TRUE(
            testsupport::waitUntil([&] { return !contents(out).empty(); }, kPatience));
        return contents(out);
    }

    testsupport::Device device_{
        {.timeScale = testsupport::kTestTimeScale, .withKernel = true, .restored = true}};
    testsupport::TempDir files_{"lockvaultd-image-identity"};
};

TEST_P(LockvaultdImageIdentityTest, ExecOfAnEntitledProgramAfterTheRequestGainsNothing) {
    using testing::KeybagCaller;
    // The operation is the entitled program's, never a caller's without the entitlement.
    ASSERT_EQ(testing::callKeybagService(device_.root(), KeybagCaller::Device, kGated).error, 0);
    ASSERT_EQ(testing::callKeybagService(device_.root(), KeybagCaller::None, kGated).error, 1);

    const std::string request = files_.file("request.plist");
    ASSERT_TRUE(platform::writePropertyListFile(
                    request,
                    Value(platform::Dictionary{{"selector", kGated},
                                               {"arguments", Value(platform::Array{})}}),
                    platform::PropertyListFormat::Xml)
                    .ok());
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        prepareService();
        const std::string reply = raceOnce(round, request);
        if (reply != "invalid") {
            EXPECT_EQ(replyError(reply), 1) << reply;
        }
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(ColdAndWarm, LockvaultdImageIdentityTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Cold" : "Warm"; });

} // namespace
} // namespace lockvaultd
