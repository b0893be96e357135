// A watch set up by hand, as the README tells a person: restore, boot, up; a second `up` (or a
// second kernel started on the live root) is refused and leaves the watch working; the
// commands that must not touch a live root refuse it; status, logs, down.
#include "platform/foundation/AtomicFile.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/WaitUntil.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr const char* kSingleUser = "no user sessions: this watch was restored single-user";

class WatchLifecycleTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (up_)
            watch({"down", root_});
    }

    testsupport::Device::RunResult watch(const std::vector<std::string>& args) {
        auto result = runner_.run(testsupport::builtProgram("tools/watch/watch"), args);
        if (args[0] == "up" && result.exitCode == 0)
            up_ = true;
        if (args[0] == "down" && result.exitCode == 0)
            up_ = false;
        return result;
    }

    // The keybag daemon answers the session list only to a client entitled to it, which the
    // watch tool is by its signature: proof that the platform key is in place and that the
    // kernel's process tables still give processes their identity.
    void expectSignedClientsGetTheirEntitlements() {
        auto sessions = watch({"sessions", root_});
        EXPECT_EQ(sessions.exitCode, 0) << sessions.err;
        EXPECT_NE(sessions.out.find(kSingleUser), std::string::npos) << sessions.out;
    }

    std::string log(const std::string& name) const {
        auto text = platform::readFile(root_ + "/private/var/logs/" + name + ".out");
        return text ? *text : "";
    }

    // Only runs programs; the watch under test has a root of its own.
    testsupport::Device runner_{{.timeScale = testsupport::kTestTimeScale}};
    std::string root_ = runner_.scratch("watch");
    bool up_ = false;
};

TEST_F(WatchLifecycleTest, ASecondUpIsRefusedAndTheWatchKeepsWorking) {
    for (const char* step : {"restore", "boot"}) {
        auto r = watch({step, root_});
        ASSERT_EQ(r.exitCode, 0) << step << ": " << r.out << r.err;
    }
    auto up = watch({"up", root_});
    ASSERT_EQ(up.exitCode, 0) << up.out << up.err << log("svcmgr");
    expectSignedClientsGetTheirEntitlements();

    auto again = watch({"up", root_});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.out, "");
    EXPECT_NE(again.err.find("watch: up: the watch under " + root_ + " is already up"),
              std::string::npos)
        << again.err;
    expectSignedClientsGetTheirEntitlements();

    // A kernel started by hand on the live root finds its sockets taken before it touches the
    // root's state.
    auto kernel =
        runner_.run(testsupport::builtProgram("platform/simkernel/simkernel"), {"--root", root_});
    EXPECT_EQ(kernel.exitCode, 1);
    EXPECT_NE(kernel.err.find("another simkernel already serves " + root_), std::string::npos)
        << kernel.err;
    expectSignedClientsGetTheirEntitlements();

    // So does every daemon that owns a service: the second copy ends at its socket, before
    // its files, tables or the phone link.
    const struct {
        const char* program;
        const char* service;
    } kDaemons[] = {
        {"containers/crated", "com.velbin.crated"},
        {"platform/hop/hopd", "com.velbin.hopd"},
        {"connectivity/daemon/tetherd", "com.velbin.tetherd"},
        {"calendarsync/agendamirrord", "com.velbin.agendakitsync.statusreporter"},
    };
    for (const auto& daemon : kDaemons) {
        SCOPED_TRACE(daemon.program);
        auto second = runner_.run(testsupport::builtProgram(daemon.program), {"--root", root_});
        EXPECT_EQ(second.exitCode, 70);
        EXPECT_NE(second.err.find(std::string("cannot serve ") + daemon.service), std::string::npos)
            << second.err;
    }
    expectSignedClientsGetTheirEntitlements();

    for (const char* command : {"restore", "boot"}) {
        SCOPED_TRACE(command);
        auto r = watch({command, root_});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("is up (svcmgr answers on its socket); take it down first with "
                             "`watch down " +
                             root_ + "`"),
                  std::string::npos)
            << r.err;
    }
    expectSignedClientsGetTheirEntitlements();

    auto status = watch({"status", root_});
    EXPECT_EQ(status.exitCode, 0) << status.err;
    for (const std::string& said :
         {"the watch under " + root_ + " is up, kept by pid ", std::string("  svcmgr: pid "),
          "log: " + root_ + "/private/var/logs/svcmgr.out",
          std::string("  com.velbin.mobile.lockvaultd: running, pid "),
          std::string("  com.velbin.mobile.lockvaultd.init: off, started 1 time (0 restarts), "
                      "last exited with status 0"),
          std::string("open transactions: none; power assertions: none"),
          "log: " + root_ + "/private/var/logs/svcmgr/com.velbin.mobile.lockvaultd.log"})
        EXPECT_NE(status.out.find(said), std::string::npos) << said << "\n" << status.out;

    auto logs = watch({"logs", root_});
    EXPECT_EQ(logs.exitCode, 0) << logs.err;
    EXPECT_NE(logs.out.find("serving " + root_), std::string::npos) << logs.out;
    auto unknown = watch({"logs", root_, "frobd"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.err.find("no log of \"frobd\""), std::string::npos) << unknown.err;

    auto down = watch({"down", root_});
    ASSERT_EQ(down.exitCode, 0) << down.out << down.err;
    status = watch({"status", root_});
    EXPECT_EQ(status.exitCode, 3);
    EXPECT_NE(status.out.find("the watch under " + root_ + " is not up"), std::string::npos)
        << status.out;
}

TEST_F(WatchLifecycleTest, UpAfterADownWithoutABootSaysSo) {
    for (const char* step : {"restore", "boot", "up", "down"}) {
        auto r = watch({step, root_});
        ASSERT_EQ(r.exitCode, 0) << step << ": " << r.out << r.err;
    }
    auto up = watch({"up", root_});
    EXPECT_EQ(up.exitCode, 1);
    EXPECT_NE(
        up.err.find("was taken down and not booted since; `watch boot " + root_ + "` boots it"),
        std::string::npos)
        << up.err;

    ASSERT_EQ(watch({"boot", root_}).exitCode, 0);
    up = watch({"up", root_});
    EXPECT_EQ(up.exitCode, 0) << up.err;
}

// A part that cannot start ends `up`, which names it and its log instead of waiting.
TEST_F(WatchLifecycleTest, UpNamesThePartThatEndedDuringTheBootAndItsLog) {
    for (const char* step : {"restore", "boot"}) {
        auto r = watch({step, root_});
        ASSERT_EQ(r.exitCode, 0) << step << ": " << r.out << r.err;
    }
    // A kernel of the test's own already serves the root.
    testsupport::Device::RunResult up;
    {
        auto kernel = testsupport::Process::start(
            {{testsupport::builtProgram("platform/simkernel/simkernel"), "--root", root_},
             testsupport::environmentWith({"VELBIN_ROOT=" + root_}),
             runner_.scratch("kernel.out"),
             {}});
        ASSERT_TRUE(kernel.ok());
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                auto text = platform::readFile(runner_.scratch("kernel.out"));
                return text && text->find("simkernel ready") != std::string::npos;
            },
            std::chrono::seconds(20)));
        up = watch({"up", root_});
    }
    EXPECT_EQ(up.exitCode, 1);
    EXPECT_NE(up.err.find("simkernel ended during the boot with status 1"), std::string::npos)
        << up.err;
    EXPECT_NE(up.err.find("another simkernel already serves"), std::string::npos) << up.err;
    EXPECT_NE(up.err.find("its log is " + root_ + "/private/var/logs/simkernel.out"),
              std::string::npos)
        << up.err;
}

} // namespace
