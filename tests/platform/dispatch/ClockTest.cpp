/*
 * Checks clock arithmetic and the manual clock that replaces real time. The first two tests feed
 * tables to static functions; the others install a manual clock, schedule work or a sleeper on it,
 * then call advance() and look at what came due. Where an advance makes queue blocks due, an empty
 * sync() lets them run before the results are read. Scale and installed clock are static state, so
 * a test that changes them has to put them back.
 */
#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/TimerSource.h"
#include "tests/platform/dispatch/DispatchTestSupport.h"

#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <vector>

using namespace platform;
using namespace platform::dispatch;
using namespace std::chrono_literals;

TEST(Clock, ParseScaleTakesOnlyPositiveFiniteNumbers) {
    struct Case {
        const char* text;
        std::optional<double> scale;
    } cases[] = {
        {"0.001", 0.001}, {"1", 1.0},  {"1e-3", 0.001}, {"2.5", 2.5}, {"0", {}},   {"-1", {}},
        {"", {}},         {"abc", {}}, {"0.5x", {}},    {"inf", {}},  {"nan", {}}, {nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        // An empty optional means the text was refused; "0.5x" shows that a valid start does not
        // rescue trailing characters.
        EXPECT_EQ(Clock::parseScale(c.text), c.scale);
    }
}

TEST(Clock, ScaledMultipliesSaturatesAndNeverGoesNegative) {
    struct Case {
        const char* name;
        double scale;
        Clock::Duration in;
        Clock::Duration out;
    } cases[] = {
        {"30 s shrinks", 0.001, 30s, 30ms},
        {"15,360 s shrinks", 0.001, 15360s, 15360ms},
        {"unscaled", 1.0, 300s, 300s},
        {"negative is no wait", 0.5, -5s, 0s},
        {"huge saturates", 4.0, Clock::Duration::max() / 2, Clock::Duration::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clock::setScaleForTesting(c.scale);
        // 15360 s * 0.001 is 15.36 s, or 15360 ms; half the maximum times 4 would be twice what
        // Duration holds, so it stops at max().
        EXPECT_EQ(Clock::scaled(c.in), c.out);
    }
    // A saturated delay must give kForever, not a time that wrapped around into the past.
    EXPECT_EQ(Clock::deadline(Clock::Duration::max()), Clock::kForever);
    Clock::setScaleForTesting(1.0);
}

using ManualClockTest = dispatchtest::ManualClockTest;

TEST_F(ManualClockTest, TimeMovesOnlyWithAdvance) {
    auto start = Clock::now();
    auto wallStart = Clock::wallNow();
    std::this_thread::sleep_for(2ms);
    EXPECT_EQ(Clock::now(), start);
    clock_->advance(90s);
    EXPECT_EQ(Clock::now() - start, 90s);
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(Clock::wallNow() - wallStart), 90s);

    auto date = std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 40));
    clock_->setWallNow(date);
    clock_->advance(1s);
    EXPECT_EQ(Clock::wallNow(), date + 1s);
}

TEST_F(ManualClockTest, AdvanceFiresDueWorkInOrderOfDueTime) {
    // Suspended, the queue keeps blocks in the order advance() put them there.
    auto queue = Queue::serial("test.order", QueueOptions{nullptr, QoS::Default, true});
    std::vector<std::string> order;
    auto mark = [&](std::string what) { return [&order, what] { order.push_back(what); }; };
    auto timer = TimerSource::create(queue);
    timer->setEventHandler(mark("timer 2s"));
    timer->resume();

    queue->after(3s, mark("after 3s"));
    queue->after(1s, mark("after 1s"));
    // Set between two after() calls to make a tie: it is due at 2 s like the next block, and the
    // one scheduled first goes first.
    timer->setTimer(2s);
    queue->after(2s, mark("after 2s, scheduled after the timer"));
    queue->after(5s, mark("after 5s"));

    clock_->advance(4s);
    queue->resume();
    queue->sync([] {});
    EXPECT_EQ(order, (std::vector<std::string>{"after 1s", "timer 2s",
                                               "after 2s, scheduled after the timer", "after 3s"}));

    clock_->advance(1s);
    queue->sync([] {});
    EXPECT_EQ(order.back(), "after 5s");
    timer->cancel();
}

TEST_F(ManualClockTest, TimeScaleShrinksAfter) {
    Clock::setScaleForTesting(0.001);
    auto queue = Queue::serial("test.scaled");
    bool fired = false;
    queue->after(30s, [&] { fired = true; });
    // 30 s at 0.001 is due after 30 ms, so 29 ms is just short and one more reaches it.
    clock_->advance(29ms);
    queue->sync([] {});
    EXPECT_FALSE(fired);
    clock_->advance(1ms);
    queue->sync([] {});
    EXPECT_TRUE(fired);
}

TEST_F(ManualClockTest, SleepForReturnsWhenTheClockGetsThere) {
    std::atomic<bool> woke{false};
    std::thread sleeper([&] {
        Clock::sleepFor(10s);
        woke = true;
    });
    // Without this the advance could come before the thread sleeps; its 10 s would then count from
    // the later time and join() would hang.
    clock_->waitForTimedWaiters(1);
    clock_->advance(9s);
    EXPECT_FALSE(woke);
    clock_->advance(1s);
    sleeper.join();
    EXPECT_TRUE(woke);
}

TEST(ManualClock, UninstallDropsWhatIsStillScheduledOnIt) {
    // A later test's clock must not fire blocks that point into an earlier test.
    auto token = std::make_shared<int>(0);
    auto queue = Queue::serial("test.dropped");
    {
        auto clock = Clock::installManual();
        queue->after(1h, [token] {});
        // One reference is the local one, the other sits in the block's capture; the later drop to
        // 1 shows the block went with the clock, though the queue is still alive.
        EXPECT_EQ(token.use_count(), 2);
    }
    EXPECT_FALSE(Clock::isManual());
    EXPECT_EQ(token.use_count(), 1);
}
