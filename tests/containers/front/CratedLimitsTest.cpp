// crated, started by svcmgr on its activated socket, against a user holding idle connections
// past its share: the rest are refused, crated stays idle and another user is served.
#include "platform/dispatch/Clock.h"
#include "platform/tube/ConnectionLimit.h"
#include "tests/containers/front/CratedProcessFixture.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace cratedtest {
namespace {

using namespace std::chrono_literals;

constexpr int kPerUser = 4;

using testsupport::linesStartingWith;
using testsupport::readText;

class CratedLimitsTest : public cratedtest::CratedProcessFixture {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root, to connect as other users";
        // The base SetUp is not called, as it would start crated without the limit. start()
        // asserts inside itself, which ends only that call, so the failure is checked for
        // afterwards.
        start({{platform::tube::ConnectionLimit::kPerUserEnvironment, std::to_string(kPerUser)}});
        if (HasFatalFailure())
            return;
        testsupport::letOthersThrough(device.root());
    }

    std::unique_ptr<testsupport::Process> client(const char* uid, std::vector<std::string> args,
                                                 const std::string& out) {
        std::vector<std::string> argv{
            testsupport::builtProgram("tests/platform/tube/tube_idle_client"), "--uid", uid,
            crated::kQRVServiceLabel};
        argv.insert(argv.end(), args.begin(), args.end());
        auto launch = device.launch(argv);
        // Output goes to a file so that the test can poll it while the client still runs.
        launch.stdoutPath = out;
        auto started = testsupport::Process::start(launch);
        EXPECT_TRUE(started.ok());
        return started.ok() ? std::move(*started) : nullptr;
    }

    testsupport::TempDir dir_{"crated-limits"};
};

TEST_F(CratedLimitsTest, IdleConnectionsPastAUsersShareAreRefusedAndCostNoTime) {
    constexpr int kHeld = 60;
    const std::string held = dir_.file("holder.out");
    auto holder = client("65534", {"hold", std::to_string(kHeld)}, held);
    // Of 60 connections 4 fit the share, so exactly 56 refusals must show up before anything is
    // measured.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return linesStartingWith(readText(held), "refused ") == kHeld - kPerUser; }, 20s))
        << readText(held);
    pid_t crated = device.servicePid(crated::kQRVServiceLabel);
    ASSERT_GT(crated, 0);

    long before = testsupport::cpuTicks(crated);
    platform::Clock::sleepFor(500ms);
    long used = testsupport::cpuTicks(crated) - before;
    // At 100 ticks a second the bound is 5 ticks, a tenth of one processor over the half second; a
    // loop spinning on the held connections would use about 50.
    EXPECT_LE(used, ::sysconf(_SC_CLK_TCK) / 20) << used << " ticks in half a second";

    // Any reply will do (this caller is unsigned): what counts is that it comes.
    const std::string asked = dir_.file("asker.out");
    // This is another user than the holder, whose used-up share must not count against it.
    auto asker = client("65533", {"ask", "Command=1"}, asked);
    ASSERT_EQ(asker->wait(30s), 0) << readText(asked);
    std::string answer = readText(asked);
    ASSERT_EQ(answer.rfind("answered ", 0), 0u) << answer;
    // The prefix "answered " is nine characters long and the number follows it.
    EXPECT_LT(std::stol(answer.substr(9)), 1000);
    // There are still 56 refusals, no more, after the other user was served.
    EXPECT_EQ(linesStartingWith(readText(held), "refused "), size_t(kHeld - kPerUser));
}

} // namespace
} // namespace cratedtest
