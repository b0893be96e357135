// The device harness through a real service: svcmgr starting a daemon on its first client,
// reloading, rebooting, the time scale, and running test clients.
#include "tests/support/Device.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/notify/NotifyProtocol.h"
#include "platform/svcmgr/LocalSocket.h"
#include "platform/tube/Tube.h"
#include "tests/platform/harness/HarnessTestPrograms.h"
#include "tests/support/WaitUntil.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace harnesstest {
namespace {

using platform::Dictionary;
using testsupport::Device;

std::string echoed(const ClientReport& report) {
    platform::Value v = field(report.reply, "echo");
    return v.isString() ? v.asString() : "";
}

pid_t daemonPid(const ClientReport& report) {
    return pid_t(field(report.reply, "pid").asInt());
}

TEST(DeviceTest, EchoServiceStartsOnItsFirstConnectionAndAnswersThroughAReplyContext) {
    Device device({.longRoot = true});
    ASSERT_TRUE(device.addService(echoServiceDefinition()).ok());
    ASSERT_TRUE(device.start().ok());
    EXPECT_EQ(device.servicePid(kEchoLabel), 0) << "on demand: nothing runs before a client";

    ClientReport report = runClient(device, clientPath(), {"echo", "hello"});
    EXPECT_EQ(echoed(report), "hello");
    EXPECT_TRUE(field(report.reply, "activated").asBool()) << "the socket came from svcmgr";
    EXPECT_NE(daemonPid(report), 0);
    EXPECT_EQ(daemonPid(report), device.servicePid(kEchoLabel));
    EXPECT_NE(device.serviceLog(kEchoLabel).find("serving"), std::string::npos);

    // The test process shares the root, so it can be a client as well.
    auto c = platform::tube::Connection::create(kEchoService);
    c->setEventHandler([](const platform::tube::Event&) {});
    c->resume();
    auto e = c->sendWithReplySync({{"op", "echo"}, {"value", "from the test"}});
    ASSERT_TRUE(e.isMessage()) << e.description();
    EXPECT_EQ(e.message().find("pid")->asInt(), daemonPid(report));
    c->cancel();
}

TEST(DeviceTest, ServiceAddedWhileRunningIsServedAfterTheReload) {
    Device device;
    ASSERT_TRUE(device.start().ok());
    EXPECT_TRUE(device.service(kEchoLabel).empty());
    ASSERT_TRUE(device.addService(echoServiceDefinition()).ok());
    EXPECT_FALSE(device.service(kEchoLabel).empty());
    EXPECT_EQ(echoed(runClient(device, clientPath(), {"echo", "late"})), "late");
}

TEST(DeviceTest, RebootEmptiesTheRuntimeDirectoryAndTheServiceStartsAgain) {
    Device device({.longRoot = true});
    ASSERT_TRUE(device.addService(echoServiceDefinition()).ok());
    ASSERT_TRUE(device.start().ok());
    const pid_t before = daemonPid(runClient(device, clientPath(), {"echo", "one"}));
    ASSERT_NE(before, 0);
    const std::string marker = device.hostPath("/private/var/run/first-start-marker");
    ASSERT_TRUE(platform::writeFileAtomically(marker, "x").ok());
    const int64_t boots = platform::bootCount(device.root());

    ASSERT_TRUE(device.reboot().ok());
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(platform::bootCount(device.root()), boots + 1);
    EXPECT_EQ(::kill(before, 0), -1) << "the daemon ended with the old boot";
    EXPECT_EQ(device.servicePid(kEchoLabel), 0);

    ClientReport again = runClient(device, clientPath(), {"echo", "two"});
    EXPECT_EQ(echoed(again), "two");
    EXPECT_NE(daemonPid(again), 0);
    EXPECT_NE(daemonPid(again), before);
}

// A part started alone runs alone, and a reboot brings back only what ran.
TEST(DeviceTest, APartStartedAloneIsWhatARebootStartsAgain) {
    Device device;
    const std::string hub = device.hostPath(platform::notify::protocol::kHubSocketDevicePath);
    ASSERT_TRUE(device.startHub().ok());
    EXPECT_TRUE(platform::svcmgr::LocalSocket::isLive(hub));
    EXPECT_FALSE(device.control().ok()) << "svcmgr was not asked for";

    ASSERT_TRUE(device.reboot().ok());
    EXPECT_TRUE(platform::svcmgr::LocalSocket::isLive(hub));
    EXPECT_FALSE(device.control().ok());

    device.stopHub();
    EXPECT_FALSE(platform::svcmgr::LocalSocket::isLive(hub));
}

TEST(DeviceTest, TimeScaleReachesTheDaemonAndShrinksItsIdleExit) {
    Device device({.timeScale = testsupport::kTestTimeScale});
    ASSERT_TRUE(device.addService(echoServiceDefinition()).ok());
    ASSERT_TRUE(device.start().ok());
    ClientReport first = runClient(device, clientPath(), {"echo", "x"});
    EXPECT_EQ(field(first.reply, "timeScale").asString(), testsupport::timeScaleText());

    // 30 s of idle time at this scale is a fraction of a second.
    EXPECT_TRUE(testsupport::waitUntil([&] { return device.servicePid(kEchoLabel) == 0; }));
    ClientReport second = runClient(device, clientPath(), {"echo", "y"});
    EXPECT_EQ(echoed(second), "y");
    EXPECT_NE(daemonPid(second), daemonPid(first));
}

TEST(DeviceTest, RunReportsHowTheProgramEnded) {
    Device device;
    struct Case {
        const char* name;
        std::string program;
        std::vector<std::string> args;
        int exitCode;
        std::string inErr;
    };
    const Case cases[] = {
        {"no such program", device.root() + "/usr/no-such-program", {}, -1, "cannot run"},
        {"bad arguments", clientPath(), {"only-a-service"}, 2, "usage"},
        {"no server answers", clientPath(), {"com.velbin.test.nobody", "echo", "x"}, 1, "error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = device.run(c.program, c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.inErr), std::string::npos) << run.err;
    }
}

} // namespace
} // namespace harnesstest
