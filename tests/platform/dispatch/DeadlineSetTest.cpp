/*
 * Checks a set of named deadlines under a manual clock. Changes go in through the queue, time
 * moves with advance(), and the expiry callback appends each id to expired_, which the tests
 * compare by order and content.
 */
#include "platform/dispatch/DeadlineSet.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/Queue.h"
#include "tests/platform/dispatch/DispatchTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace platform;
using namespace platform::dispatch;
using namespace std::chrono_literals;

namespace {

class DeadlineSetTest : public dispatchtest::ManualClockTest {
protected:
    // On the set's queue, as its users call it.
    template <class F> void onQueue(F f) { queue_->sync(f); }
    void advance(Clock::Duration d) {
        clock_->advance(d);
        // Lets expiry work on the queue finish before the test reads expired_ from its own thread.
        queue_->sync([] {});
    }

    std::shared_ptr<Queue> queue_ = Queue::serial("test.deadlines");
    std::vector<std::string> expired_;
    std::shared_ptr<DeadlineSet> set_ =
        DeadlineSet::create(queue_, [this](const std::string& id) { expired_.push_back(id); });
};

TEST_F(DeadlineSetTest, DueOnesExpireByDeadlineThenByAddingAndOnlyOnce) {
    onQueue([&] {
        set_->add("b", 60s);
        set_->add("a", 30s);
        set_->add("c", 30s);
        set_->add("d", 90s);
        set_->add("done", 10s);
        set_->remove("done");
        set_->add("moved", 20s);
        // Adding an id again replaces its deadline: "moved" is due at 120 s, not 20 s, so it is
        // missing at 100 s and there at 130 s.
        set_->add("moved", 120s);
    });
    advance(100s);
    EXPECT_EQ(expired_, (std::vector<std::string>{"a", "c", "b", "d"}));
    advance(30s);
    EXPECT_EQ(expired_.back(), "moved");
    advance(1000s);
    EXPECT_EQ(expired_.size(), 5u);
    onQueue([&] { EXPECT_EQ(set_->count(), 0u); });
}

TEST_F(DeadlineSetTest, AnEarlierDeadlineAddedAfterALaterOneComesOnTime) {
    onQueue([&] { set_->add("late", 60s); });
    advance(10s);
    onQueue([&] { set_->add("early", 5s); });
    // 10 s + 6 s passes early's due time of 15 s; the further 44 s lands exactly on late's 60 s.
    advance(6s);
    EXPECT_EQ(expired_, (std::vector<std::string>{"early"}));
    advance(44s);
    EXPECT_EQ(expired_, (std::vector<std::string>{"early", "late"}));
}

} // namespace
