/*
 * Checks that runMainUntil and runMainFor run main-queue blocks on the calling thread and return
 * on a predicate or a date. The first two tests use a real ten-second bound, so a lost wake-up
 * fails the test instead of hanging it. The rest run on the fixture's manual clock, moved by
 * clock_->advance. There a marker block queued after an advance proves the main queue was drained
 * before a test asserts that a timer stayed silent.
 */
#include "platform/dispatch/RunLoop.h"

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Timer.h"
#include "tests/platform/dispatch/DispatchTestSupport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace platform;
using namespace platform::dispatch;
using namespace std::chrono_literals;

namespace {
Clock::TimePoint realBound() {
    return std::chrono::steady_clock::now() + 10s;
}
} // namespace

TEST(RunLoop, DrainsTheMainQueueInOrderOnTheCallingThread) {
    std::vector<int> order;
    bool allOnThisThread = true;
    bool allOnMain = true;
    auto self = std::this_thread::get_id();
    // The serial poster enqueues 0, 1, 2 one after another, so any other order means the main
    // queue reordered them.
    Queue::serial("test.poster")->async([&] {
        for (int i = 0; i < 3; ++i)
            mainQueue()->async([&, i] {
                order.push_back(i);
                allOnThisThread = allOnThisThread && std::this_thread::get_id() == self;
                allOnMain = allOnMain && Queue::current() == mainQueue();
            });
    });
    EXPECT_TRUE(runMainUntil([&] { return order.size() == 3; }, realBound()));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(allOnThisThread);
    EXPECT_TRUE(allOnMain);
}

TEST(RunLoop, PredicateMayWatchStateOtherQueuesChange) {
    std::atomic<bool> done{false};
    Queue::serial("test.elsewhere")->async([&] { done = true; });
    auto bound = realBound();
    EXPECT_TRUE(runMainUntil([&] { return done.load(); }, bound));
    // A predicate checked only at the deadline would also return true; the time left tells a
    // prompt wake-up from a late one.
    EXPECT_LT(Clock::now(), bound) << "saw the change only at the deadline";
}

using RunLoopManual = dispatchtest::ManualClockTest;

TEST_F(RunLoopManual, RunForEndsWhenTheClockGetsThere) {
    std::thread advancer([&] {
        // Advancing before runMainFor is waiting would move the clock before its end date is set,
        // leaving it waiting for another 10s.
        clock_->waitForTimedWaiters(1);
        clock_->advance(10s);
    });
    auto start = Clock::now();
    runMainFor(10s);
    EXPECT_GE(Clock::now() - start, 10s);
    advancer.join();
    EXPECT_FALSE(runMainUntil([] { return false; }, Clock::now()));
}

TEST_F(RunLoopManual, TimerFiresAtItsMovedDate) {
    bool fired = false;
    auto timer = Timer::scheduled(5s, [&] { fired = true; });
    timer->setFireAfter(8s);
    EXPECT_EQ(timer->fireDate(), Clock::now() + 8s);

    // 6s is past the original 5s date but short of the moved 8s; the later 2s reach it exactly.
    clock_->advance(6s);
    bool drained = false;
    mainQueue()->async([&] { drained = true; }); // behind anything the advance queued
    runMainUntil([&] { return drained; });
    EXPECT_FALSE(fired);
    EXPECT_TRUE(timer->isValid());

    clock_->advance(2s);
    runMainUntil([&] { return fired; });
    EXPECT_FALSE(timer->isValid());
}

TEST_F(RunLoopManual, InvalidatedTimerNeverFires) {
    bool fired = false;
    auto timer = Timer::scheduled(1s, [&] { fired = true; });
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    clock_->advance(2s);
    bool drained = false;
    mainQueue()->async([&] { drained = true; });
    runMainUntil([&] { return drained; });
    EXPECT_FALSE(fired);
}
