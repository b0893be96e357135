#include "platform/foundation/DevicePath.h"
#include "platform/simkernel/UpcallPort.h"
#include "platform/svcmgr/Activity.h"
#include "platform/svcmgr/Protocol.h"
#include "platform/svcmgr/daemon/ServiceManager.h"
#include "tests/platform/svcmgr/SvcmgrHarness.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/TimeScale.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>

namespace svcmgrtest {
namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;
namespace protocol = platform::svcmgr::protocol;

constexpr const char* kEcho = "com.velbin.test.echo";

class SvcmgrProcessTest : public ::testing::Test {
protected:
    SvcmgrHarness h;
};

TEST_F(SvcmgrProcessTest, FirstClientStartsTheDaemonWithItsSockets) {
    h.define(kEcho, {{"Services", Dictionary{{kEcho, true}, {"com.velbin.test.echo.b", true}}},
                     {"User", 501},
                     {"Persona", true},
                     {"Environment", Dictionary{{"SVCTEST_GREETING", "hello"}}}});
    ASSERT_TRUE(h.start());
    EXPECT_EQ(h.state(kEcho), "waiting");
    EXPECT_EQ(h.number(kEcho, protocol::kListStartCountKey), 0);

    // Sockets are named in the order of the definition's (sorted) service names.
    EXPECT_EQ(h.ask("com.velbin.test.echo.b", "listen"),
              "2 com.velbin.test.echo:com.velbin.test.echo.b mine");
    EXPECT_EQ(h.ask("com.velbin.test.echo.b", "via"), "com.velbin.test.echo.b");
    EXPECT_EQ(h.ask(kEcho, "via"), kEcho);

    struct Case {
        const char* variable;
        std::string expected;
    };
    const Case cases[] = {
        {"VELBIN_ROOT", h.root()},          {"VELBIN_TIME_SCALE", testsupport::timeScaleText()},
        {"VELBIN_IDLE_EXIT_SECONDS", "30"}, {"VELBIN_USER", "501"},
        {"VELBIN_PERSONA", "501"},          {"SVCTEST_GREETING", "hello"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        EXPECT_EQ(h.ask(kEcho, std::string("env ") + c.variable), c.expected);
    }
    EXPECT_EQ(h.state(kEcho), "running");
    EXPECT_EQ(h.number(kEcho, protocol::kListStartCountKey), 1);
    EXPECT_EQ(h.number(kEcho, protocol::kListPidKey), std::stoll(h.ask(kEcho, "pid")));
    EXPECT_NE(h.log(kEcho).find("start listen=2"), std::string::npos);
}

// One line over an upcall port and the line it answers; empty when it did not.
static std::string askPort(const std::string& port, bool kernel, const std::string& line) {
    auto fd = platform::simkernel::connectUpcallPort(port, kernel);
    if (!fd || ::send(fd->get(), line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size()))
        return "";
    char reply[256];
    const ssize_t n = ::recv(fd->get(), reply, sizeof reply, 0);
    return n > 0 ? std::string(reply, size_t(n - 1)) : "";
}

// svcmgr binds both paths of a kernel upcall port (the kernel's in a root-only directory); an
// upcall starts the daemon, which finds the two sockets among those handed over.
TEST_F(SvcmgrProcessTest, FirstUpcallStartsTheDaemonWithItsPorts) {
    constexpr const char* kPort = "com.velbin.test.upcall";
    h.define(kEcho, {{"UpcallPorts", Dictionary{{kPort, true}}}});
    ASSERT_TRUE(h.start());
    platform::setDeviceRoot(h.root());
    const auto kernelDirectory =
        std::filesystem::path(platform::simkernel::upcallSocketPath(kPort, true)).parent_path();
    EXPECT_EQ(std::filesystem::status(kernelDirectory).permissions(),
              std::filesystem::perms::owner_all);
    EXPECT_EQ(h.state(kEcho), "waiting");

    EXPECT_EQ(askPort(kPort, true, "listen"),
              "3 com.velbin.test.echo:upcall/kernel/com.velbin.test.upcall:"
              "upcall/com.velbin.test.upcall mine");
    EXPECT_EQ(askPort(kPort, false, "via"), "upcall/com.velbin.test.upcall");
    EXPECT_EQ(h.number(kEcho, protocol::kListStartCountKey), 1);
}

TEST_F(SvcmgrProcessTest, IdleDaemonEndsAndTheNextClientStartsItAgain) {
    h.define(kEcho, {{"Environment", Dictionary{{"VELBIN_IDLE_EXIT_SECONDS", "5"}}}});
    ASSERT_TRUE(h.start());
    const std::string firstPid = h.ask(kEcho, "pid");
    ASSERT_FALSE(firstPid.empty());
    ASSERT_TRUE(h.waitFor([&] { return h.state(kEcho) == "waiting"; }));
    EXPECT_EQ(h.number(kEcho, protocol::kListLastExitCodeKey), 0);
    EXPECT_EQ(h.countInLog(kEcho, "idle exit"), 1u);

    EXPECT_EQ(h.ask(kEcho, "echo again"), "again");
    EXPECT_NE(h.ask(kEcho, "pid"), firstPid);
    EXPECT_EQ(h.number(kEcho, protocol::kListStartCountKey), 2);
}

// A definition that opts out of the idle exit: started on demand, given no idle time, and
// still running long after the default idle time.
TEST_F(SvcmgrProcessTest, OnDemandDaemonThatOptsOutOfIdleExitKeepsRunning) {
    h.define(kEcho, {{"ExitWhenIdle", false}});
    ASSERT_TRUE(h.start());
    const std::string pid = h.ask(kEcho, "pid");
    ASSERT_FALSE(pid.empty());
    EXPECT_EQ(h.ask(kEcho, "env VELBIN_IDLE_EXIT_SECONDS"), "");
    // Twice the default idle time at the daemons' time scale.
    std::this_thread::sleep_for(std::chrono::duration<double>(
        2 * platform::svcmgr::ServiceManager::kDefaultIdleExitSeconds *
        testsupport::kTestTimeScale));
    EXPECT_EQ(h.state(kEcho), "running");
    EXPECT_EQ(h.ask(kEcho, "pid"), pid);
    EXPECT_EQ(h.number(kEcho, protocol::kListStartCountKey), 1);
}

TEST_F(SvcmgrProcessTest, CrashedOnDemandDaemonIsStartedForTheNextClient) {
    h.define(kEcho, {{"Environment", Dictionary{{"VELBIN_IDLE_EXIT_SECONDS", "0"}}}});
    ASSERT_TRUE(h.start());
    ASSERT_FALSE(h.ask(kEcho, "pid").empty());
    EXPECT_EQ(h.ask(kEcho, "crash"), "");
    ASSERT_TRUE(
        h.waitFor([&] { return h.number(kEcho, protocol::kListLastExitSignalKey) == SIGABRT; }));
    EXPECT_EQ(h.ask(kEcho, "echo back"), "back");
    EXPECT_EQ(h.number(kEcho, protocol::kListStartCountKey), 2);
}

// The crash-report folder's files, each one line.
static std::vector<std::string> crashRecords(const std::string& root) {
    std::vector<std::string> lines;
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator(root + "/private/var/logs/crashreports", ec))
        if (entry.path().extension() == ".crash")
            lines.push_back(testsupport::readText(entry.path().string()));
    return lines;
}

// A crash reads as one: a fault in svcmgr's log naming the signal, and a record of it under
// the root's crash-report folder; a stop asked for is neither.
TEST_F(SvcmgrProcessTest, ADaemonEndedByASignalIsLoggedAsAFaultAndRecordedAsACrash) {
    h.define(kEcho, {{"Environment", Dictionary{{"VELBIN_IDLE_EXIT_SECONDS", "0"}}}});
    ASSERT_TRUE(h.start());
    const std::string pid = h.ask(kEcho, "pid");
    ASSERT_FALSE(pid.empty());
    EXPECT_EQ(h.ask(kEcho, "crash"), "");
    ASSERT_TRUE(
        h.waitFor([&] { return h.number(kEcho, protocol::kListLastExitSignalKey) == SIGABRT; }));

    const std::string said =
        std::string(kEcho) + ": pid " + pid + " exited with signal 6 (SIGABRT), a crash";
    bool fault = false;
    std::istringstream log(h.svcmgrLog());
    for (std::string line; std::getline(log, line);)
        fault |= line.find(said) != std::string::npos && line.find("<Fault>") != std::string::npos;
    EXPECT_TRUE(fault) << h.svcmgrLog();
    auto records = crashRecords(h.root());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].find(std::string(" ") + kEcho + " pid " + pid +
                              " ended by signal 6 (SIGABRT)\n"),
              std::string::npos)
        << records[0];
    EXPECT_EQ(std::count(records[0].begin(), records[0].end(), '\n'), 1);

    const std::string second = h.ask(kEcho, "pid");
    ASSERT_FALSE(second.empty());
    ASSERT_TRUE(h.control().stop(kEcho).ok());
    ASSERT_TRUE(h.waitFor([&] {
        return h.number(kEcho, protocol::kListStartCountKey) == 2 && h.state(kEcho) != "running";
    }));
    EXPECT_EQ(crashRecords(h.root()).size(), 1u);
}

TEST_F(SvcmgrProcessTest, KeepAliveDaemonIsRestartedWithBackoff) {
    h.define(kEcho, {{"RestartOnExit", true}, {"Environment", Dictionary{{"SVCTEST_CRASH", "1"}}}});
    ASSERT_TRUE(h.start());
    // Under the time scale the waits are 10, 20, 40, 80, 100 and 100 ms.
    ASSERT_TRUE(h.waitFor([&] { return h.number(kEcho, protocol::kListStartCountKey) >= 7; }));
    Dictionary entry = h.service(kEcho);
    const Array& delays = entry[protocol::kListRestartDelaysKey].asArray();
    ASSERT_GE(delays.size(), 6u);
    const int64_t expected[] = {1, 2, 4, 8, 10, 10};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(delays[i].asInt(), expected[i]);
    }
    EXPECT_EQ(entry[protocol::kListLastExitSignalKey].asInt(), SIGABRT);
}

TEST_F(SvcmgrProcessTest, StoppedKeepAliveDaemonComesBack) {
    h.define(kEcho, {{"RestartOnExit", true}});
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.waitFor([&] { return h.state(kEcho) == "running"; }));
    const std::string firstPid = h.ask(kEcho, "pid");
    EXPECT_EQ(h.ask(kEcho, "env VELBIN_IDLE_EXIT_SECONDS"), "");
    ASSERT_TRUE(h.control().stop(kEcho).ok());
    ASSERT_TRUE(h.waitFor([&] {
        return h.number(kEcho, protocol::kListStartCountKey) == 2 && h.state(kEcho) == "running";
    }));
    EXPECT_NE(h.ask(kEcho, "pid"), firstPid);
    EXPECT_EQ(h.number(kEcho, protocol::kListLastExitSignalKey), SIGTERM);
}

TEST_F(SvcmgrProcessTest, LaunchEventStartsTheDaemonAndReachesItsStream) {
    constexpr const char* kStream = "com.velbin.notify.events";
    constexpr const char* kNotification = "com.velbin.test.first_unlock";
    h.define(kEcho,
             {{"WakeEvents",
               Dictionary{{kStream, Dictionary{{"first-unlock",
                                                Dictionary{{"Notification", kNotification}}}}}}},
              {"Environment",
               Dictionary{{"SVCTEST_STREAM", kStream}, {"VELBIN_IDLE_EXIT_SECONDS", "0"}}}});
    ASSERT_TRUE(h.startNotifyd());
    ASSERT_TRUE(h.start());
    // svcmgr registers with the hub at start; the post must come after that.
    const std::string registered =
        std::string(NOTIFYCTL_PATH) + " names | grep -qx " + kNotification;
    ASSERT_TRUE(h.waitFor([&] { return h.run({"/bin/sh", "-c", registered}) == 0; }));
    EXPECT_EQ(h.number(kEcho, protocol::kListStartCountKey), 0);

    ASSERT_EQ(h.run({NOTIFYCTL_PATH, "post", kNotification}), 0);
    ASSERT_TRUE(h.waitFor([&] {
        return h.countInLog(kEcho, "event com.velbin.notify.events first-unlock "
                                   "com.velbin.test.first_unlock -") == 1;
    }));
    ASSERT_EQ(h.run({NOTIFYCTL_PATH, "post", kNotification, "reason=test"}), 0);
    ASSERT_TRUE(h.waitFor([&] { return h.countInLog(kEcho, "first-unlock") == 2; }));
    EXPECT_NE(h.log(kEcho).find("reason"), std::string::npos);
    EXPECT_EQ(h.number(kEcho, protocol::kListStartCountKey), 1);
}

TEST_F(SvcmgrProcessTest, OpenTransactionKeepsAnIdleDaemonAlive) {
    constexpr const char* kTube = "com.velbin.test.tube";
    h.define(kTube, {{"Executable", SVCTEST_TUBE_DAEMON_PATH},
                     {"Arguments", Array{"serve", kTube}},
                     {"Environment", Dictionary{{"VELBIN_IDLE_EXIT_SECONDS", "1"}}}});
    ASSERT_TRUE(h.start());
    auto ask = [&](const char* op) { return h.run({SVCTEST_TUBE_DAEMON_PATH, "ask", kTube, op}); };
    ASSERT_EQ(ask("hold"), 0);
    EXPECT_EQ(ask("activated"), 0);
    // Thirty idle periods of 10 ms: without the transaction it would have ended long ago.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(h.state(kTube), "running");
    ASSERT_EQ(ask("release"), 0);
    ASSERT_TRUE(h.waitFor([&] { return h.state(kTube) == "waiting"; }));
    EXPECT_EQ(h.number(kTube, protocol::kListLastExitCodeKey), 0);
    EXPECT_EQ(h.number(kTube, protocol::kListStartCountKey), 1);
}

class SvcmgrActivityTest : public SvcmgrProcessTest {
protected:
    static constexpr const char* kActivity = "com.velbin.test.maintenance";

    void defineWithActivity(const char* interval) {
        h.define(kEcho, {{"Environment", Dictionary{{"SVCTEST_ACTIVITY", kActivity},
                                                    {"SVCTEST_ACTIVITY_INTERVAL", interval},
                                                    {"VELBIN_IDLE_EXIT_SECONDS", "0"}}}});
    }

    int64_t runCount() {
        auto a = h.activity(kActivity);
        auto it = a.find(protocol::kActivityRunCountKey);
        return it == a.end() ? -1 : it->second.asInt();
    }

    std::vector<int64_t> history() {
        std::vector<int64_t> out;
        Dictionary a = h.activity(kActivity);
        for (const auto& s : a[protocol::kActivityHistoryKey].asArray())
            out.push_back(s.asInt());
        return out;
    }
};

TEST_F(SvcmgrActivityTest, FiresOnTheControlSocketStartingTheDaemonWhenNeeded) {
    defineWithActivity("86400");
    ASSERT_TRUE(h.start());
    ASSERT_FALSE(h.ask(kEcho, "pid").empty());
    ASSERT_TRUE(h.waitFor([&] {
        Dictionary a = h.activity(kActivity);
        return a.count(protocol::kActivityCriteriaKey) &&
               a[protocol::kActivityCriteriaKey].count() > 0;
    }));
    EXPECT_EQ(h.countInLog(kEcho, "check-in new"), 1u);

    ASSERT_TRUE(h.control().fire(kActivity).ok());
    ASSERT_TRUE(h.waitFor([&] { return history() == std::vector<int64_t>{2, 5}; }));
    EXPECT_EQ(h.countInLog(kEcho, "activity com.velbin.test.maintenance run"), 1u);

    // With the daemon gone, a run starts it; it checks in, finds its criteria and then runs.
    ASSERT_TRUE(h.control().stop(kEcho).ok());
    ASSERT_TRUE(h.waitFor([&] { return h.state(kEcho) == "waiting"; }));
    ASSERT_TRUE(h.control().scriptShouldDefer(kActivity, true).ok());
    ASSERT_TRUE(h.control().fire(kActivity).ok());
    ASSERT_TRUE(h.waitFor([&] { return history() == std::vector<int64_t>{2, 5, 2, 3}; }));
    EXPECT_EQ(h.countInLog(kEcho, "check-in kept"), 1u);
    EXPECT_EQ(h.countInLog(kEcho, "run defer"), 1u);
    EXPECT_EQ(h.number(kEcho, protocol::kListStartCountKey), 2);
    EXPECT_EQ(runCount(), 2);
}

TEST_F(SvcmgrActivityTest, RunsOnItsIntervalUnderTheTimeScale) {
    defineWithActivity("20"); // 200 ms at this scale
    ASSERT_TRUE(h.start());
    ASSERT_FALSE(h.ask(kEcho, "pid").empty());
    ASSERT_TRUE(h.waitFor([&] { return runCount() >= 3; }));
    EXPECT_GE(h.countInLog(kEcho, "activity com.velbin.test.maintenance run"), 2u);
    Dictionary a = h.activity(kActivity);
    Dictionary criteria = a[protocol::kActivityCriteriaKey].asDictionary();
    EXPECT_EQ(criteria[platform::svcmgr::kActivityInterval].asDouble(), 20.0);
    EXPECT_EQ(h.number(kEcho, protocol::kListStartCountKey), 1);
}

TEST_F(SvcmgrActivityTest, DaemonStartedBeforeSvcmgrRegistersOnceItComes) {
    const pid_t daemon = h.startDaemonByHand(
        {std::string("SVCTEST_ACTIVITY=") + kActivity, "SVCTEST_ACTIVITY_INTERVAL=86400"});
    ASSERT_NE(daemon, 0);
    // With no svcmgr to ask, the check-in happens with nothing kept.
    ASSERT_TRUE(h.waitFor([&] { return h.handLog().find("check-in new") != std::string::npos; }));
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.waitFor([&] {
        Dictionary a = h.activity(kActivity);
        return a.count(protocol::kActivityCriteriaKey) &&
               a[protocol::kActivityCriteriaKey].count() > 0;
    }));
    EXPECT_EQ(h.activity(kActivity)[protocol::kActivityLabelKey].asString(),
              "pid:" + std::to_string(daemon));
    ASSERT_TRUE(h.control().fire(kActivity).ok());
    ASSERT_TRUE(h.waitFor([&] { return history() == std::vector<int64_t>{2, 5}; }));
    EXPECT_NE(h.handLog().find("activity com.velbin.test.maintenance run"), std::string::npos);
}

TEST_F(SvcmgrActivityTest, UnknownActivityCannotBeFired) {
    ASSERT_TRUE(h.start());
    EXPECT_FALSE(h.control().fire("com.velbin.test.nothing").ok());
}

// A userspace reboot request ends svcmgr: see SvcmgrUserspaceRebootTest.
TEST_F(SvcmgrProcessTest, PersonaRequestsAreRecorded) {
    h.define(kEcho, {});
    ASSERT_TRUE(h.start());
    EXPECT_EQ(h.ask(kEcho, "persona 502"), "0");
    EXPECT_EQ(h.ask(kEcho, "unpersona 502"), "0");
    auto records = h.control().records();
    ASSERT_TRUE(records.ok());
    const Array& personas = (*records)[protocol::kPersonasKey].asArray();
    ASSERT_EQ(personas.size(), 2u);
    EXPECT_EQ(personas[0].find(protocol::kOpKey)->asString(), "create");
    EXPECT_EQ(personas[1].find(protocol::kOpKey)->asString(), "destroy");
    EXPECT_EQ(personas[1].find(protocol::kUidKey)->asInt(), 502);
    EXPECT_TRUE((*records)[protocol::kRebootsKey].asArray().empty());
}

TEST_F(SvcmgrProcessTest, ShutdownStopsDaemonsAndRemovesSvcmgrFiles) {
    h.define(kEcho, {{"RestartOnExit", true}});
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.waitFor([&] { return h.state(kEcho) == "running"; }));
    const pid_t daemon = pid_t(h.number(kEcho, protocol::kListPidKey));
    ASSERT_TRUE(h.control().shutdown().ok());
    EXPECT_TRUE(h.waitFor([&] { return ::kill(daemon, 0) != 0; }));
    EXPECT_TRUE(h.waitFor([&] {
        return !std::filesystem::exists(h.root() + protocol::kPidFileDevicePath) &&
               !std::filesystem::exists(h.root() + protocol::kSocketDevicePath) &&
               !std::filesystem::exists(h.root() + protocol::kTubeDirectoryDevicePath + "/" +
                                        kEcho);
    }));
}

} // namespace
} // namespace svcmgrtest
