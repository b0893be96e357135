/*
 * Checks that a group tracks outstanding work, whether added by async() or by enter() and leave(),
 * and that wait() and notify() respond once none is left. Timed waits run on a second thread under
 * a manual clock, so the test decides whether the deadline or the last leave() comes first.
 */
#include "platform/dispatch/Group.h"

#include "platform/dispatch/Queue.h"
#include "tests/platform/dispatch/DispatchTestSupport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace platform;
using namespace platform::dispatch;
using namespace std::chrono_literals;

TEST(Group, WaitReturnsWhenAllWorkIsDoneAndNotifyRunsAfterIt) {
    auto group = Group::create();
    // Created suspended, so none of the ten blocks can start before the checks on outstanding
    // work.
    auto workers = Queue::concurrent("test.workers", QueueOptions{nullptr, QoS::Utility, true});
    auto observer = Queue::serial("test.observer");
    std::atomic<int> done{0};
    // -1 means the notify block has not run, which 0 could not tell apart from running too early.
    std::atomic<int> doneAtNotify{-1};
    for (int i = 0; i < 10; ++i)
        async(group, workers, [&] { done.fetch_add(1); });
    group->notify(observer, [&] { doneAtNotify = done.load(); });

    observer->sync([] {});
    EXPECT_EQ(doneAtNotify, -1) << "notified with work outstanding";
    EXPECT_FALSE(group->wait(0s));

    workers->resume();
    group->wait();
    EXPECT_EQ(done, 10);
    observer->sync([] {});
    EXPECT_EQ(doneAtNotify, 10);
}

TEST(Group, NotifyOnAnEmptyGroupRunsAtOnce) {
    auto group = Group::create();
    auto queue = Queue::serial("test.notify");
    bool ran = false;
    group->notify(queue, [&] { ran = true; });
    queue->sync([] {});
    EXPECT_TRUE(ran);
}

TEST(Group, EnterAndLeavePair) {
    auto group = Group::create();
    group->enter();
    group->enter();
    group->leave();
    EXPECT_FALSE(group->wait(0s));
    group->leave();
    EXPECT_TRUE(group->wait(0s));
}

using GroupTimedWait = dispatchtest::ManualClockTest;

TEST_F(GroupTimedWait, ExpiresWithWorkOutstanding) {
    auto group = Group::create();
    group->enter();
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = group->wait(30s); });
    // The waiter must be blocked first; if time moved earlier, its 30 s would start from the new
    // time and not run out.
    clock_->waitForTimedWaiters(1);
    clock_->advance(30s);
    waiter.join();
    EXPECT_EQ(result, 0);
    group->leave();
}

TEST_F(GroupTimedWait, LeaveBeforeTheDeadlineEndsIt) {
    auto group = Group::create();
    group->enter();
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = group->wait(30s); });
    clock_->waitForTimedWaiters(1);
    // No time passes in this test, so it is leave() that ends the wait, and wait() returns true.
    group->leave();
    waiter.join();
    EXPECT_EQ(result, 1);
}
