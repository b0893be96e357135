// The listener's limits against clients of another user: a share of connections each, and
// no spinning when the process runs out of descriptors.
#include "platform/dispatch/Clock.h"
#include "platform/foundation/DevicePath.h"
#include "platform/tube/ConnectionLimit.h"
#include "tests/platform/tube/EchoService.h"
#include "tests/platform/tube/TubeTestSupport.h"
#include "tests/support/ProcessProbe.h"

#include <csignal>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tubetest {
namespace {

using namespace platform;
using testsupport::cpuTicks;
using testsupport::letOthersThrough;
using testsupport::openDescriptors;

constexpr const char* kService = "com.velbin.test.echo";
// Uids are text because they go to the client on its command line. They must differ, so that one
// user's connections are not counted in the other's share.
constexpr const char* kNobody = "65534";
constexpr const char* kOther = "65533";

// Idle: a tenth of a core at most over half a second of the platform clock.
void expectIdle(pid_t pid) {
    long before = cpuTicks(pid);
    Clock::sleepFor(std::chrono::milliseconds(500));
    // The allowance is a twentieth of a second of CPU time: at 100 ticks a second, 5 ticks, which
    // is 50 ms out of 500.
    long used = cpuTicks(pid) - before;
    EXPECT_LE(used, ::sysconf(_SC_CLK_TCK) / 20) << used << " ticks in half a second";
}

class ListenerLimitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp at once, so the device root stays as it was. TearDown still
        // runs, and unsetting a variable that was never set does no harm.
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root, to connect as other users";
        setDeviceRoot(root_.path());
        letOthersThrough(root_.path());
    }
    // The first test sets this variable in the test process itself. Left there, it would carry
    // over to later tests.
    void TearDown() override { ::unsetenv(tube::ConnectionLimit::kPerUserEnvironment); }

    // The server is a process of its own, so its CPU time and descriptor limit can be measured and
    // changed apart from the test's. Waiting for the "ready" line keeps clients from connecting
    // too early.
    std::unique_ptr<ChildProcess> startServer(std::vector<std::string> env = {}) {
        env.push_back("VELBIN_ROOT=" + root_.path());
        auto server = ChildProcess::spawn(echoServerPath(), {kService}, env);
        auto line = server->readLine();
        EXPECT_TRUE(line && line->rfind("ready", 0) == 0) << line.value_or("(nothing)");
        return server;
    }
    std::unique_ptr<ChildProcess> client(const char* uid, std::vector<std::string> args) {
        // The fixed arguments go in front: {"hold", "5"} becomes --uid, the uid, the service name,
        // hold, 5.
        args.insert(args.begin(), {"--uid", uid, kService});
        return ChildProcess::spawn(TUBE_IDLE_CLIENT, args, {"VELBIN_ROOT=" + root_.path()});
    }
    // What an echo request from `uid` got: "answered <ms>" or "error …".
    std::string ask(const char* uid) {
        auto asker = client(uid, {"ask", "op=echo", "value=hi"});
        return asker->readLine().value_or("(nothing)");
    }
    // The indexes of the first `n` connections refused, after "connected <count>".
    static std::vector<int> refusals(ChildProcess& holder, size_t count, size_t n) {
        // The "connected" line has to come first. Lines that are not refusals are skipped, and
        // "refused 3" gives 3. If the client's output ends early the result is shorter than `n`,
        // so callers compare its size or contents.
        std::vector<int> refused;
        EXPECT_EQ(holder.readLine(), "connected " + std::to_string(count));
        while (refused.size() < n) {
            auto line = holder.readLine();
            if (!line)
                break;
            if (line->rfind("refused ", 0) == 0)
                refused.push_back(std::stoi(line->substr(8)));
        }
        return refused;
    }
    static long answeredMs(const std::string& line) {
        // -1 stands for anything but an answer, so a caller must check for at least 0 before an
        // upper bound means something: -1 is also below 1000.
        return line.rfind("answered ", 0) == 0 ? std::stol(line.substr(9)) : -1;
    }

    LongRoot root_;
};

TEST_F(ListenerLimitsTest, AUserPastItsShareIsRefusedUntilItsConnectionsEnd) {
    ::setenv(tube::ConnectionLimit::kPerUserEnvironment, "3", 1);
    LogCapture log;
    // The service runs in this process, unlike in the other two tests, so its log and observations
    // can be read directly. The limit has to be in the environment before it starts.
    auto service = EchoService::start(kService);
    ASSERT_TRUE(service.ok());
    auto& obs = (*service)->observations();

    auto holder = client(kNobody, {"hold", "5"});
    // With a share of 3, connections 0, 1 and 2 are kept, and 3 and 4 are refused.
    EXPECT_EQ(refusals(*holder, 5, 2), (std::vector<int>{3, 4}));
    long ms = answeredMs(ask(kOther));
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 1000);
    EXPECT_EQ(log.count("refused: uid 65534 holds 3 connections"), 1u) << "once for the burst";

    // The accepted three end; the user's count is back to nothing (the listener's side still
    // holds the connection objects).
    holder->kill(SIGKILL);
    holder->waitExit();
    // Four ends: the three accepted from the holder and the one the other user's request made.
    // Waiting for them keeps the next burst from meeting a count that has not yet gone down.
    ASSERT_TRUE(waitUntil([&] { return obs.invalid() == 4; })) << obs.invalid();
    auto again = client(kNobody, {"hold", "5"});
    // The same indexes show that nothing was left on the count. One connection still counted would
    // move the first refusal to index 2.
    EXPECT_EQ(refusals(*again, 5, 2), (std::vector<int>{3, 4}));
    EXPECT_EQ(log.count("refused: uid 65534 holds 3 connections"), 1u)
        << "a second burst within the report interval goes unreported";
}

TEST_F(ListenerLimitsTest, IdleConnectionsPastTheLimitCostNoTimeAndOthersAreServed) {
    auto server = startServer({std::string(tube::ConnectionLimit::kPerUserEnvironment) + "=4"});
    // Ten thousand, or what the client's descriptors allow.
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    // 64 descriptors are left for the client's other needs. A hard limit of 4096 gives 4032
    // connections, of which 4028 must be refused.
    const size_t held = std::min<size_t>(10000, files.rlim_max - 64);
    auto holder = client(kNobody, {"hold", std::to_string(held)});
    // Reading all the refusals also means the burst is over before the idle time is measured.
    EXPECT_EQ(refusals(*holder, held, held - 4).size(), held - 4);
    expectIdle(server->pid());
    long ms = answeredMs(ask(kOther));
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 1000);
}

TEST_F(ListenerLimitsTest, OutOfDescriptorsItPausesRatherThanSpinsAndServesOnceTheyClose) {
    auto server = startServer();
    rlimit lowered{};
    ASSERT_EQ(::prlimit(server->pid(), RLIMIT_NOFILE, nullptr, &lowered), 0);
    // Only the soft limit changes, to eight above what the server has open once it is ready; 20
    // open would give 28. The 40 connections below are far more than that leaves room for.
    lowered.rlim_cur = openDescriptors(server->pid()) + 8;
    ASSERT_EQ(::prlimit(server->pid(), RLIMIT_NOFILE, &lowered, nullptr), 0);

    auto holder = client(kNobody, {"hold", "40"});
    auto refused = refusals(*holder, 40, 1);
    EXPECT_EQ(refused.size(), 1u) << "a connection past the descriptors is taken and refused";
    expectIdle(server->pid());

    holder->kill(SIGKILL);
    holder->waitExit();
    // Each try starts a new client, since one that asks before the server has resumed accepting
    // may fail. Any answer will do here, however long it took.
    EXPECT_TRUE(waitUntil([&] { return answeredMs(ask(kOther)) >= 0; }));
}

} // namespace
} // namespace tubetest
