// svcmgr's boot: the boot tasks run one after another to their end, once a boot, before any
// other job starts; and activities that wait for a device state run when it comes.
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/simkernel/DeviceState.h"
#include "platform/svcmgr/LocalSocket.h"
#include "platform/svcmgr/Protocol.h"
#include "tests/platform/svcmgr/SvcmgrHarness.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace svcmgrtest {
namespace {

using platform::Dictionary;
namespace protocol = platform::svcmgr::protocol;

constexpr const char* kTask = "com.velbin.test.boot-a";
constexpr const char* kLaterTask = "com.velbin.test.boot-b";
constexpr const char* kKeepAlive = "com.velbin.test.keep";
constexpr const char* kEcho = "com.velbin.test.echo";

class SvcmgrBootTest : public ::testing::Test {
protected:
    SvcmgrHarness h;

    // Where `text` first occurs in svcmgr's log at or after `from`; npos when it does not.
    size_t at(const std::string& text, size_t from = 0) const {
        return h.svcmgrLog().find(text, from);
    }

    std::string gate() const { return h.root() + "/gate"; }
};

TEST_F(SvcmgrBootTest, NothingStartsUntilTheBootTaskHasEnded) {
    h.defineBootTask(kTask, {{"SVCTEST_EXIT", "0"}, {"SVCTEST_WAIT_FOR", gate()}});
    h.define(kKeepAlive, {{"RestartOnExit", true}});
    h.define(kEcho, {});
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.waitFor([&] { return h.state(kTask) == "running"; }));

    // A client of an on-demand daemon waits in the backlog meanwhile.
    auto client = platform::svcmgr::LocalSocket::connect(
        h.root() + protocol::kTubeDirectoryDevicePath + "/" + kEcho);
    ASSERT_TRUE(client.ok());
    timeval patience{30, 0}; // only a broken boot keeps it waiting
    ::setsockopt(client->get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    ASSERT_EQ(::write(client->get(), "echo early\n", 11), 11);
    EXPECT_EQ(h.number(kKeepAlive, protocol::kListStartCountKey), 0);
    EXPECT_EQ(h.number(kEcho, protocol::kListStartCountKey), 0);

    std::ofstream(gate()) << "go";
    std::string reply;
    char c;
    while (::read(client->get(), &c, 1) == 1 && c != '\n')
        reply += c;
    EXPECT_EQ(reply, "early");
    ASSERT_TRUE(h.waitFor([&] { return h.state(kKeepAlive) == "running"; }));
    const size_t done = at(std::string(kTask) + ": boot task done");
    ASSERT_NE(done, std::string::npos) << h.svcmgrLog();
    EXPECT_GT(at(std::string(kKeepAlive) + ": started"), done);
    EXPECT_GT(at(std::string(kEcho) + ": started"), done);
    EXPECT_EQ(h.number(kTask, protocol::kListLastExitCodeKey), 0);
}

// A launch event posted while the boot task runs is kept, and starts its daemon after it.
TEST_F(SvcmgrBootTest, ALaunchEventDuringTheBootTaskWaitsForItsEnd) {
    constexpr const char* kStream = "com.velbin.notify.events";
    constexpr const char* kNotification = "com.velbin.test.first_unlock";
    h.defineBootTask(kTask, {{"SVCTEST_EXIT", "0"}, {"SVCTEST_WAIT_FOR", gate()}});
    h.define(kEcho,
             {{"WakeEvents",
               Dictionary{{kStream, Dictionary{{"first-unlock",
                                                Dictionary{{"Notification", kNotification}}}}}}},
              {"Environment",
               Dictionary{{"SVCTEST_STREAM", kStream}, {"VELBIN_IDLE_EXIT_SECONDS", "0"}}}});
    ASSERT_TRUE(h.startNotifyd());
    ASSERT_TRUE(h.start());
    const std::string registered =
        std::string(NOTIFYCTL_PATH) + " names | grep -qx " + kNotification;
    ASSERT_TRUE(h.waitFor([&] { return h.run({"/bin/sh", "-c", registered}) == 0; }));
    ASSERT_EQ(h.state(kTask), "running");
    ASSERT_EQ(h.run({NOTIFYCTL_PATH, "post", kNotification}), 0);
    EXPECT_EQ(h.number(kEcho, protocol::kListStartCountKey), 0);

    std::ofstream(gate()) << "go";
    ASSERT_TRUE(
        h.waitFor([&] { return h.countInLog(kEcho, "event " + std::string(kStream)) == 1; }));
    EXPECT_GT(at(std::string(kEcho) + ": started"), at(std::string(kTask) + ": boot task done"));
}

// The device would log the failure and boot on; the task's own output is in its log.
TEST_F(SvcmgrBootTest, AFailingBootTaskIsLoggedAndTheBootGoesOn) {
    h.defineBootTask(kTask, {{"SVCTEST_EXIT", "1"}});
    h.defineBootTask(kLaterTask, {{"SVCTEST_EXIT", "0"}});
    h.define(kKeepAlive, {{"RestartOnExit", true}});
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.waitFor([&] { return h.state(kKeepAlive) == "running"; }));
    const size_t failed = at(std::string(kTask) + ": boot task failed with status 1");
    ASSERT_NE(failed, std::string::npos) << h.svcmgrLog();
    const size_t later = at(std::string(kLaterTask) + ": boot task done");
    ASSERT_NE(later, std::string::npos) << h.svcmgrLog();
    EXPECT_GT(later, failed);
    EXPECT_GT(at(std::string(kKeepAlive) + ": started"), later);
    EXPECT_EQ(h.number(kTask, protocol::kListLastExitCodeKey), 1);
    EXPECT_EQ(h.countInLog(kTask, "task exit 1"), 1u);
    EXPECT_EQ(h.number(kTask, protocol::kListStartCountKey), 1);
}

// svcmgr started again within a boot finds the task done; the next boot runs it again.
TEST_F(SvcmgrBootTest, ABootTaskRunsOnceABoot) {
    h.defineBootTask(kTask, {{"SVCTEST_EXIT", "0"}});
    h.define(kKeepAlive, {{"RestartOnExit", true}});
    struct Step {
        const char* name;
        bool boot;
        size_t runsAfter;
    };
    const Step steps[] = {
        {"first start", false, 1}, {"svcmgr again", false, 1}, {"next boot", true, 2}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.boot) {
            ASSERT_TRUE(platform::simulateBoot(h.root()).ok());
        }
        ASSERT_TRUE(h.start());
        ASSERT_TRUE(h.waitFor([&] { return h.state(kKeepAlive) == "running"; }));
        EXPECT_EQ(h.countInLog(kTask, "task exit 0"), step.runsAfter);
        ASSERT_TRUE(h.stop());
    }
}

class SvcmgrDeviceStateTest : public SvcmgrBootTest {
protected:
    static constexpr const char* kOnCharger = "com.velbin.test.on-charger";
    static constexpr const char* kAnyTime = "com.velbin.test.any-time";
    static constexpr const char* kCharged = "com.velbin.test.charged";

    void defineActivity(const char* label, const char* activity, bool onCharger) {
        Dictionary env{{"SVCTEST_ACTIVITY", activity},
                       {"SVCTEST_ACTIVITY_INTERVAL", "20"}, // 200 ms at this scale
                       {"VELBIN_IDLE_EXIT_SECONDS", "0"}};
        if (onCharger)
            env["SVCTEST_ACTIVITY_ON_CHARGER"] = "1";
        h.define(label, {{"Environment", env}});
    }

    int64_t runCount(const char* activity) {
        auto a = h.activity(activity);
        auto it = a.find(protocol::kActivityRunCountKey);
        return it == a.end() ? -1 : it->second.asInt();
    }
};

TEST_F(SvcmgrDeviceStateTest, ARunThatNeedsTheChargerWaitsOnBatteryAndGoesWhenPluggedIn) {
    ASSERT_TRUE(h.startNotifyd());
    defineActivity(kCharged, kOnCharger, true);
    defineActivity(kEcho, kAnyTime, false);
    ASSERT_TRUE(h.start());
    ASSERT_FALSE(h.ask(kCharged, "pid").empty());
    ASSERT_FALSE(h.ask(kEcho, "pid").empty());

    // Three intervals of the other activity pass on battery.
    ASSERT_TRUE(h.waitFor([&] { return runCount(kAnyTime) >= 3; }));
    EXPECT_EQ(runCount(kOnCharger), 0);

    ASSERT_EQ(h.run({SIMKERNELCTL_PATH, "--root", h.root(), "device-state", "charging=yes"}), 0);
    ASSERT_TRUE(h.waitFor([&] { return runCount(kOnCharger) >= 1; }));
    // svcmgr counts the run when it hands it over; the daemon logs it a moment later.
    EXPECT_TRUE(h.waitFor([&] {
        return h.countInLog(kCharged, std::string("activity ") + kOnCharger + " run") >= 1u;
    }));
}

TEST_F(SvcmgrDeviceStateTest, TheControlCommandKeepsTheStateUnderTheRootAndRefusesBadSettings) {
    const std::string ctl = SIMKERNELCTL_PATH;
    EXPECT_EQ(h.run({ctl, "--root", h.root(), "device-state", "battery=40", "network=none"}), 0);
    EXPECT_EQ(h.run({ctl, "--root", h.root(), "device-state", "battery=101"}), 64);
    EXPECT_EQ(h.run({ctl, "--root", h.root(), "device-state", "charging=maybe"}), 64);
    platform::setDeviceRoot(h.root());
    auto state = platform::simkernel::readDeviceState();
    EXPECT_EQ(state.batteryLevel, 40);
    EXPECT_EQ(state.network, platform::simkernel::NetworkState::None);
    EXPECT_FALSE(state.charging);
}

} // namespace
} // namespace svcmgrtest
