// lockvaultd against unprivileged clients that hold connections or flood requests: others are
// still served, the daemon stays idle, and its threads stay under the pool's bound.
#include "keybag/service/LVTUBEProtocol.h"
#include "keybag/sessions/LVUserLookupService.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/ThreadPool.h"
#include "platform/tube/ConnectionLimit.h"
#include "platform/tube/Tube.h"
#include "tests/keybag/support/LockvaultdProcessFixture.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Process.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace lockvaultd {
namespace {

using namespace std::chrono_literals;
using testsupport::cpuTicks;
using testsupport::letOthersThrough;
using testsupport::openDescriptors;
using testsupport::threadCount;

constexpr const char* kNobody = "65534";
constexpr const char* kOther = "65533";
constexpr int kPerUser = 8;
constexpr int kMaxThreads = 16;

using testsupport::linesStartingWith;
using testsupport::readText;

void expectIdle(pid_t pid) {
    long before = cpuTicks(pid);
    platform::Clock::sleepFor(500ms);
    long used = cpuTicks(pid) - before;
    EXPECT_LE(used, ::sysconf(_SC_CLK_TCK) / 20) << used << " ticks in half a second";
}

class LockvaultdLimitsTest : public lockvaultd::testing::LockvaultdProcessFixture {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root, to connect as other users";
        letOthersThrough(device_.root());
        serve({std::string(platform::tube::ConnectionLimit::kPerUserEnvironment) + "=" +
                   std::to_string(kPerUser),
               std::string(platform::dispatch::ThreadPool::kMaxThreadsEnvironment) + "=" +
                   std::to_string(kMaxThreads)});
        pid_ = device_.daemonPid();
    }

    // A client of the service as `uid`; its output goes to a file.
    struct Client {
        std::unique_ptr<testsupport::Process> process;
        std::string out;
        std::string text() const { return readText(out); }
    };
    Client client(const char* uid, std::vector<std::string> args,
                  const char* service = kLVUserLookupServiceName) {
        Client c;
        c.out = dir_.file("client-" + std::to_string(++clients_) + ".out");
        std::vector<std::string> argv{
            testsupport::builtProgram("tests/platform/tube/tube_idle_client"), "--uid", uid,
            service};
        argv.insert(argv.end(), args.begin(), args.end());
        auto started = testsupport::Process::start(
            {argv, testsupport::environmentWith({"VELBIN_ROOT=" + device_.root()}), c.out, {}});
        EXPECT_TRUE(started.ok());
        if (started.ok())
            c.process = std::move(*started);
        return c;
    }
    // How long a look-up from `uid` took, in ms; -1 when it failed.
    long lookUp(const char* uid) {
        Client asker = client(uid, {"ask", "reqtype=available"});
        if (!asker.process || asker.process->wait(30s) != 0)
            return -1;
        std::string text = asker.text();
        return text.rfind("answered ", 0) == 0 ? std::stol(text.substr(9)) : -1;
    }
    bool waitForLines(const Client& c, const std::string& prefix, size_t n) {
        return testsupport::waitUntil([&] { return linesStartingWith(c.text(), prefix) >= n; },
                                      20s);
    }

    testsupport::TempDir dir_{"limits"};
    pid_t pid_ = 0;
    int clients_ = 0;
};

TEST_F(LockvaultdLimitsTest, IdleConnectionsPastTheLimitAreRefusedAndCostNoTime) {
    constexpr int kHeld = 100;
    Client holder = client(kNobody, {"hold", std::to_string(kHeld)});
    ASSERT_TRUE(waitForLines(holder, "refused ", kHeld - kPerUser)) << holder.text();
    EXPECT_EQ(linesStartingWith(holder.text(), "connected " + std::to_string(kHeld)), 1u);
    expectIdle(pid_);
    long ms = lookUp(kOther);
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 1000);
    EXPECT_EQ(linesStartingWith(holder.text(), "refused "), size_t(kHeld - kPerUser));
}

TEST_F(LockvaultdLimitsTest, OutOfDescriptorsItPausesRatherThanSpinsAndServesOnceTheyClose) {
    rlimit lowered{};
    ASSERT_EQ(::prlimit(pid_, RLIMIT_NOFILE, nullptr, &lowered), 0);
    lowered.rlim_cur = openDescriptors(pid_) + 4;
    ASSERT_EQ(::prlimit(pid_, RLIMIT_NOFILE, &lowered, nullptr), 0);

    Client holder = client(kNobody, {"hold", "40"});
    ASSERT_TRUE(waitForLines(holder, "refused ", 1)) << holder.text();
    expectIdle(pid_);

    holder.process->kill(SIGKILL);
    holder.process->wait(10s);
    EXPECT_TRUE(testsupport::waitUntil([&] { return lookUp(kOther) >= 0; }, 20s));
}

// Clients that call the keybag service and never read the replies: one user at its share of
// connections with thousands of calls on each, and many exempt ones (root) beside it.
TEST_F(LockvaultdLimitsTest, ThreadsStayUnderThePoolBoundDuringAFlood) {
    const int before = threadCount(pid_);
    const int width = int(std::min<size_t>(std::max(2u, std::thread::hardware_concurrency()),
                                           kMaxThreads));
    // The pool, the reactor's spares and one thread a core, and the daemon's own few.
    const int bound = kMaxThreads + 2 + width + 8;
    const std::string call = "selector=getPasscodeBlobWithReply:";

    std::vector<Client> flooders;
    flooders.push_back(
        client(kNobody, {"flood", std::to_string(kPerUser), "5000", call}, kLVTUBEServiceName));
    for (int i = 0; i < 4; ++i)
        flooders.push_back(client("0", {"flood", "20", "200", call}, kLVTUBEServiceName));
    std::vector<Client> askers;
    for (int i = 0; i < 10; ++i)
        askers.push_back(client(kOther, {"ask", "reqtype=available"}));
    int peak = before;
    bool flooding = false;
    for (int i = 0; i < 2000 && !flooding; ++i) {
        peak = std::max(peak, threadCount(pid_));
        flooding = true;
        for (const auto& f : flooders)
            flooding = flooding && linesStartingWith(f.text(), "flooding ") == 1;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(flooding);
    for (int i = 0; i < 50; ++i) {
        peak = std::max(peak, threadCount(pid_));
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_LE(peak, bound);

    for (auto& f : flooders) {
        f.process->kill(SIGKILL);
        f.process->wait(10s);
    }
    for (auto& a : askers)
        a.process->wait(30s);
    EXPECT_TRUE(testsupport::waitUntil([&] { return lookUp(kOther) >= 0; }, 20s));
    const int after = threadCount(pid_);
    EXPECT_LE(after, bound);
    std::printf("lockvaultd threads: %d before the flood, at most %d during it, %d after "
                "(bound %d)\n",
                before, peak, after, bound);
}

} // namespace
} // namespace lockvaultd
