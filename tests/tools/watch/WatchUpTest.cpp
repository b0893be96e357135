// `watch up` starts a restored watch as the harness does (kernel, hub, svcmgr) and returns
// once svcmgr has run the boot tasks; `watch down` stops it all, svcmgr first.
#include "keybag/launch/LVServiceDefinition.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/notify/NotifyProtocol.h"
#include "platform/svcmgr/ControlClient.h"
#include "platform/svcmgr/LocalSocket.h"
#include "platform/svcmgr/Protocol.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"

#include <csignal>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace protocol = platform::svcmgr::protocol;

// The device comes already restored and each test gets a fixture of its own, so `up` can be the
// first command and no test sees what another left running.
class WatchUpTest : public ::testing::Test {
protected:
    // The started programs outlive the `watch up` command. GoogleTest calls this even after a
    // failed ASSERT and before the members are destroyed, so they are stopped while the device
    // still exists.
    void TearDown() override {
        if (up_)
            watch("down");
    }

    testsupport::Device::RunResult watch(const std::string& command) {
        auto result = device_.run(testsupport::builtProgram("tools/watch/watch"),
                                  {command, device_.root()});
        // A failed `up` clears the flag, while a failed `down` leaves it set, so TearDown tries
        // once more to stop what may still be running.
        if (command == "up")
            up_ = result.exitCode == 0;
        if (command == "down" && result.exitCode == 0)
            up_ = false;
        return result;
    }

    // The pids `watch up` printed, in its start order.
    static std::vector<pid_t> pidsIn(const std::string& out) {
        // Only digits directly between parentheses count: text with (412) and later (415) gives
        // 412, 415 in that order, while (pid 412) gives nothing.
        std::vector<pid_t> pids;
        static const std::regex pid(R"(\((\d+)\))");
        for (std::sregex_iterator it(out.begin(), out.end(), pid), end; it != end; ++it)
            pids.push_back(pid_t(std::stol((*it)[1])));
        return pids;
    }

    // Connecting is not enough: the service list must come back too, so a socket that takes the
    // connection but gives no proper reply counts as no answer. The list is requested only if the
    // connection succeeded.
    bool svcmgrAnswers() {
        auto c = platform::svcmgr::ControlClient::connect(
            device_.hostPath(protocol::kSocketDevicePath));
        return c.ok() && c->listServices().ok();
    }

    // A missing log reads as empty text, so a search in it simply finds nothing and the failure
    // message can still be printed.
    std::string log(const std::string& name) const {
        auto text = platform::readFile(device_.hostPath("/private/var/logs/" + name + ".out"));
        return text ? *text : "";
    }

    testsupport::Device device_{{.timeScale = testsupport::kTestTimeScale, .restored = true}};
    bool up_ = false;
};

TEST_F(WatchUpTest, UpReturnsOnceTheBootTasksAreDoneAndDownStopsEverything) {
    auto up = watch("up");
    ASSERT_EQ(up.exitCode, 0) << up.out << up.err << log("svcmgr");
    const std::vector<pid_t> pids = pidsIn(up.out);
    // The count must be exact because the loop after `down` checks just these pids; a program
    // missing from the output would go unchecked.
    ASSERT_EQ(pids.size(), 3u) << up.out;
    EXPECT_NE(up.out.find("simkernel"), std::string::npos) << up.out;
    EXPECT_LT(up.out.find("simkernel"), up.out.find("crierd")) << up.out;
    EXPECT_LT(up.out.find("crierd"), up.out.find("svcmgr")) << up.out;

    // Already done, with nothing waited for here.
    EXPECT_TRUE(svcmgrAnswers());
    EXPECT_TRUE(platform::svcmgr::LocalSocket::isLive(
        device_.hostPath(platform::notify::protocol::kHubSocketDevicePath)));
    // The log is read once, without polling: the line must already be there when `up` returns.
    EXPECT_NE(log("svcmgr").find(std::string(lockvaultd::kLVEarlyBootLabel) + ": boot task done"),
              std::string::npos)
        << log("svcmgr");
    EXPECT_NE(log("simkernel").find("simkernel ready"), std::string::npos);

    auto down = watch("down");
    ASSERT_EQ(down.exitCode, 0) << down.out << down.err;
    // Signal 0 delivers nothing and only tests whether the pid exists. An ended process nobody has
    // reaped still exists for this call, so -1 means it is fully gone.
    for (pid_t pid : pids)
        EXPECT_EQ(::kill(pid, 0), -1) << pid << " still runs";
    EXPECT_FALSE(svcmgrAnswers());
}

TEST_F(WatchUpTest, DownWithNothingUpFails) {
    // Since no `up` succeeded, the flag stays false and TearDown does not run a second `down`.
    auto down = watch("down");
    EXPECT_EQ(down.exitCode, 1);
    EXPECT_NE(down.err.find("nothing is up"), std::string::npos) << down.err;
}

} // namespace
