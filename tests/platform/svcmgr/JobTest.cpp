#include "platform/svcmgr/daemon/Job.h"

#include "platform/dispatch/ManualClock.h"
#include "platform/svcmgr/Protocol.h"
#include "platform/svcmgr/daemon/ProcessLauncher.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace platform::svcmgr {
namespace {

using std::chrono::seconds;

class JobTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::setScaleForTesting(1); }

    // A run of `length` that ended with `status`, and the wait before the next start.
    int64_t crashAfter(Clock::Duration length, int status = SIGABRT) {
        job_.started(4242);
        clock_->advance(length);
        job_.exited(status);
        return std::chrono::duration_cast<seconds>(job_.takeRestartDelay()).count();
    }

    std::unique_ptr<ManualClock> clock_ = Clock::installManual();
    Job job_{ServiceDefinition{}};
};

TEST_F(JobTest, QuickExitsDoubleTheWaitUpToTheCap) {
    std::vector<int64_t> waits;
    for (int i = 0; i < 7; ++i)
        waits.push_back(crashAfter(seconds(1)));
    EXPECT_EQ(waits, (std::vector<int64_t>{1, 2, 4, 8, 10, 10, 10}));
}

TEST_F(JobTest, ALongRunStartsTheSeriesAgain) {
    crashAfter(seconds(1));
    crashAfter(seconds(1));
    EXPECT_EQ(crashAfter(seconds(11)), 1);
    EXPECT_EQ(crashAfter(seconds(1)), 2);
}

TEST_F(JobTest, RecordsHowTheProcessEnded) {
    struct Case {
        const char* name;
        int status;
        int64_t code;
        int64_t signal;
    };
    const Case cases[] = {
        {"exit 0", 0, 0, 0},
        {"exit 3", 3 << 8, 3, 0},
        {"abort", SIGABRT, -1, SIGABRT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        job_.started(4242);
        EXPECT_TRUE(job_.isRunning());
        job_.exited(c.status);
        EXPECT_FALSE(job_.isRunning());
        auto d = job_.describe();
        EXPECT_EQ(d[protocol::kListLastExitCodeKey].asInt(), c.code);
        EXPECT_EQ(d[protocol::kListLastExitSignalKey].asInt(), c.signal);
    }
    EXPECT_EQ(job_.describe()[protocol::kListStartCountKey].asInt(), 3);
}

TEST_F(JobTest, EventsWaitPerStreamAndAreBounded) {
    for (size_t i = 0; i < Job::kMaxQueuedEvents + 5; ++i)
        job_.queueEvent("a", {{"n", int64_t(i)}});
    job_.queueEvent("b", {{"n", 0}});
    auto a = job_.takeEvents("a");
    ASSERT_EQ(a.size(), Job::kMaxQueuedEvents);
    EXPECT_EQ(a.front().at("n").asInt(), 5); // the oldest went first
    EXPECT_TRUE(job_.takeEvents("a").empty());
    EXPECT_EQ(job_.takeEvents("b").size(), 1u);
}

TEST(LaunchEnvironmentTest, DropsHandOverAndManagedVariablesAndLetsOverridesWin) {
    auto env = composeEnvironment(
        {"PATH=/bin", "LISTEN_FDS=9", "LISTEN_PID=1", "VELBIN_USER=0", "HOME=/root"},
        {"VELBIN_USER"}, {"HOME=/var/root", "X=1"});
    EXPECT_EQ(env, (std::vector<std::string>{"HOME=/var/root", "PATH=/bin", "X=1"}));
}

TEST(LaunchProcessTest, AProgramThatCannotRunIsAnError) {
    LaunchRequest request;
    request.program = "/nonexistent/daemon";
    request.logPath = ::testing::TempDir() + "/launch-test-" + std::to_string(::getpid()) + ".log";
    auto pid = launchProcess(request);
    ASSERT_FALSE(pid.ok());
    EXPECT_EQ(pid.error().code(), ENOENT);
    ::waitpid(-1, nullptr, 0); // the child that could not exec
    std::remove(request.logPath.c_str());
}

} // namespace
} // namespace platform::svcmgr
