#include "containers/front/QRVLockStateMonitor.h"

#include "tests/support/WaitUntil.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <vector>

namespace {

using crated::QRVLockStateMonitor;
using platform::dispatch::Queue;

// A monitor over its own queue, fed lock states from a script.
class QRVLockStateMonitorTest : public ::testing::Test {
protected:
    void feed(const std::vector<int32_t>& states) {
        for (int32_t state : states) {
            next_ = state;
            monitor_.lockStateChanged();
        }
    }
    // Whether a block put on the queue now runs while the state stays as it is.
    bool queueRuns() {
        std::atomic<bool> ran{false};
        queue_->async([&] { ran = true; });
        return testsupport::waitUntil([&] { return ran.load(); }, std::chrono::seconds(5));
    }

    std::shared_ptr<Queue> queue_ = Queue::serial("com.velbin.crated.lockstate.test");
    int32_t next_ = 0;
    QRVLockStateMonitor monitor_{queue_, [this] { return next_; }};
};

TEST_F(QRVLockStateMonitorTest, FollowsOnlyLockedAndUnlocked) {
    struct Case {
        const char* name;
        std::vector<int32_t> states;
        bool suspended;
    } cases[] = {
        {"first reading unlocked resumes nothing", {0}, false},
        {"unlocked twice", {0, 0}, false},
        {"locked", {1}, true},
        {"locked twice", {1, 1}, true},
        {"other states change nothing while locked", {1, 2, 3, -1}, true},
        {"other states change nothing while unlocked", {1, 0, 3}, false},
        {"unknown before anything", {-1}, false},
        {"locked, unlocked, locked again", {1, 0, 1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t next = 0;
        // After the script: unlocked, so no queue is left suspended.
        QRVLockStateMonitor monitor(Queue::serial("case"),
                                    [&] { return next < c.states.size() ? c.states[next++] : 0; });
        for (size_t i = 0; i < c.states.size(); ++i)
            monitor.lockStateChanged();
        EXPECT_EQ(monitor.holdsQueueSuspended(), c.suspended);
        monitor.lockStateChanged();
        EXPECT_FALSE(monitor.holdsQueueSuspended());
    }
}

// Locked twice suspends once: one unlock lets the work queued meanwhile run.
TEST_F(QRVLockStateMonitorTest, WorkQueuedWhileLockedRunsAfterOneUnlock) {
    feed({1, 1});
    std::atomic<bool> ran{false};
    queue_->async([&] { ran = true; });
    feed({2});
    EXPECT_FALSE(ran.load());
    feed({0});
    EXPECT_TRUE(testsupport::waitUntil([&] { return ran.load(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(queueRuns());
}

} // namespace
