// A userspace reboot through svcmgr: it answers, ends every daemon it runs and leaves; the
// harness boots the root and the daemons start afresh.
#include "platform/foundation/DeviceRoot.h"
#include "platform/svcmgr/LocalSocket.h"
#include "platform/svcmgr/Protocol.h"
#include "tests/support/Device.h"

#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace svcmgrtest {
namespace {

using platform::Dictionary;
namespace protocol = platform::svcmgr::protocol;

constexpr const char* kAsker = "com.velbin.test.reboot.asker";
constexpr const char* kKept = "com.velbin.test.reboot.kept";

Dictionary definition(const std::string& label, bool restartOnExit) {
    return {{"Identifier", label},
            {"Executable", SVCTEST_DAEMON_PATH},
            {"Services", Dictionary{{label, true}}},
            {"RestartOnExit", restartOnExit}};
}

// One line to the test daemon serving `service`, its one-line answer.
std::string ask(const testsupport::Device& device, const std::string& service,
                const std::string& line) {
    auto fd = platform::svcmgr::LocalSocket::connect(
        device.hostPath(protocol::kTubeDirectoryDevicePath) + "/" + service);
    if (!fd)
        return "";
    const std::string request = line + "\n";
    if (::write(fd->get(), request.data(), request.size()) != ssize_t(request.size()))
        return "";
    std::string reply;
    char c;
    while (::read(fd->get(), &c, 1) == 1 && c != '\n')
        reply += c;
    return reply;
}

TEST(SvcmgrUserspaceRebootTest, EveryDaemonEndsAndTheBootedRootStartsThemAfresh) {
    testsupport::Device device;
    ASSERT_TRUE(device.addService(definition(kAsker, false)).ok());
    ASSERT_TRUE(device.addService(definition(kKept, true)).ok());
    ASSERT_TRUE(device.start().ok());
    const pid_t asker = std::stoi(ask(device, kAsker, "pid"));
    const pid_t kept = std::stoi(ask(device, kKept, "pid"));
    const int64_t boots = platform::bootCount(device.root());

    // svcmgr answers the daemon, which may be ended before it passes the answer on.
    const std::string answer = ask(device, kAsker, "reboot");
    EXPECT_TRUE(answer == "0" || answer.empty()) << answer;
    auto booted = device.bootAfterUserspaceReboot();
    ASSERT_TRUE(booted.ok()) << booted.error().description() << device.logs();
    EXPECT_EQ(::kill(asker, 0), -1) << "the daemon that asked ended";
    EXPECT_EQ(::kill(kept, 0), -1) << "a keep-alive daemon ended too";
    EXPECT_EQ(platform::bootCount(device.root()), boots + 1);
    EXPECT_NE(device.serviceManagerLog().find("userspace reboot 0x20000000 requested"),
              std::string::npos);

    const std::string again = ask(device, kAsker, "pid");
    ASSERT_FALSE(again.empty()) << device.logs();
    EXPECT_NE(std::stoi(again), asker);
}

// Without a request svcmgr keeps running; the harness says so instead of booting.
TEST(SvcmgrUserspaceRebootTest, ANormalShutdownIsNoUserspaceReboot) {
    testsupport::Device device;
    ASSERT_TRUE(device.addService(definition(kAsker, false)).ok());
    ASSERT_TRUE(device.start().ok());
    auto control = device.control();
    ASSERT_TRUE(control.ok());
    ASSERT_TRUE(control->shutdown().ok());
    EXPECT_FALSE(device.bootAfterUserspaceReboot().ok());
}

} // namespace
} // namespace svcmgrtest
