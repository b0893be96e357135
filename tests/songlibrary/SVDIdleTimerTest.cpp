// The idle timer on a manual clock: when it fires, what a reset does, and when it stops.
#include "songlibrary/Daemon/service/SVDIdleTimer.h"

#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/Queue.h"

#include <atomic>
#include <gtest/gtest.h>

namespace svdtest {
namespace {

using namespace std::chrono_literals;
using songvaultd::SVDIdleImportState;
using songvaultd::SVDIdleTimer;

class SVDIdleTimerTest : public ::testing::Test {
protected:
    // Moves the clock and lets the timer's queue run what came due.
    void advance(platform::Clock::Duration d) {
        clock->advance(d);
        queue->sync([] {});
    }

    std::unique_ptr<platform::ManualClock> clock = platform::Clock::installManual();
    std::shared_ptr<platform::dispatch::Queue> queue =
        platform::dispatch::Queue::serial("svd-idle-timer-test");
    SVDIdleImportState imports{true, true};
    std::atomic<int> resumed{0};
    SVDIdleTimer timer{queue, [this] { return imports; }, [this] { ++resumed; }};
};

TEST_F(SVDIdleTimerTest, ItResumesSuspendedImportsFiveSecondsAfterTheLastReset) {
    timer.reset(); // not running: nothing starts
    EXPECT_FALSE(timer.isRunning());
    timer.start();
    advance(4s);
    timer.reset();
    advance(4s);
    EXPECT_EQ(resumed, 0);
    advance(1s);
    EXPECT_EQ(resumed, 1);
    advance(5s); // it repeats while imports stay suspended
    EXPECT_EQ(resumed, 2);
    EXPECT_TRUE(timer.isRunning());
}

TEST_F(SVDIdleTimerTest, ItStopsItselfOnceTheImportsAreIdleAndWhenStopped) {
    timer.start();
    imports = {true, false}; // running only: it keeps going, resuming nothing
    advance(5s);
    EXPECT_TRUE(timer.isRunning());
    imports = {};
    advance(5s);
    EXPECT_FALSE(timer.isRunning());
    EXPECT_EQ(resumed, 0);

    imports = {true, true};
    timer.start();
    timer.stop();
    advance(10s);
    EXPECT_EQ(resumed, 0);
    EXPECT_FALSE(timer.isRunning());
}

} // namespace
} // namespace svdtest
