/*
 * Checks the semaphore's count, its unbounded wait and its timed wait, which returns true when it
 * takes a signal and false when time runs out. The timed tests block a thread, let the manual
 * clock see one timed waiter, and only then advance or signal. Joining the thread makes the result
 * ready to check.
 */
#include "platform/dispatch/Semaphore.h"

#include "platform/dispatch/Queue.h"
#include "tests/platform/dispatch/DispatchTestSupport.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace platform;
using namespace platform::dispatch;
using namespace std::chrono_literals;

TEST(Semaphore, CountsSignalsAndWaits) {
    Semaphore semaphore(2);
    // Zero-timeout waits take the count from 2 to 1 to 0; the third fails at once, and one signal
    // allows one more.
    EXPECT_TRUE(semaphore.wait(0s));
    EXPECT_TRUE(semaphore.wait(0s));
    EXPECT_FALSE(semaphore.wait(0s));
    semaphore.signal();
    EXPECT_TRUE(semaphore.wait(0s));
}

TEST(Semaphore, UnboundedWaitEndsWithASignalFromAnotherQueue) {
    // Shared with a detached waiter, so a wait that never ends fails the test instead of
    // hanging it.
    auto semaphore = std::make_shared<Semaphore>();
    auto signalled = std::make_shared<std::atomic<bool>>(false);
    std::promise<bool> ended;
    auto waited = ended.get_future();
    std::thread([semaphore, signalled, ended = std::move(ended)]() mutable {
        semaphore->wait();
        ended.set_value(signalled->load());
    }).detach();
    Queue::serial("test.signaller")->async([semaphore, signalled] {
        *signalled = true;
        // Signalling after the flag is set means a waiter that reads false was released by
        // something other than this signal.
        semaphore->signal();
    });
    ASSERT_EQ(waited.wait_for(10s), std::future_status::ready) << "the wait never ended";
    EXPECT_TRUE(waited.get()) << "the wait ended before the signal";
    EXPECT_FALSE(semaphore->wait(0s)) << "the wait left the signal behind";
}

using SemaphoreTimedWait = dispatchtest::ManualClockTest;

TEST_F(SemaphoreTimedWait, ManualClockExpiresIt) {
    Semaphore semaphore;
    // -1 marks a wait that has not returned; the bool result is stored as 0 or 1.
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = semaphore.wait(5s); });
    clock_->waitForTimedWaiters(1);
    clock_->advance(5s);
    waiter.join();
    EXPECT_EQ(result, 0);
}

TEST_F(SemaphoreTimedWait, SignalBeforeTheDeadlineWins) {
    Semaphore semaphore;
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = semaphore.wait(5s); });
    clock_->waitForTimedWaiters(1);
    clock_->advance(4s); // not yet due: the waiter must keep waiting
    semaphore.signal();
    waiter.join();
    EXPECT_EQ(result, 1);
}

TEST_F(SemaphoreTimedWait, TimeoutIsScaled) {
    Clock::setScaleForTesting(0.001);
    Semaphore semaphore;
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = semaphore.wait(300s); });
    clock_->waitForTimedWaiters(1);
    // The scale turns 300s into 300s * 0.001 = 300ms, so this advance is just enough; unscaled,
    // the join would block.
    clock_->advance(300ms);
    waiter.join();
    EXPECT_EQ(result, 0);
}
