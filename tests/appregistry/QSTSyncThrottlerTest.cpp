// Retries of failed sessions on a manual clock: the pauses, and when the retry report reaches
// the sync queue.
#include "QSTSyncSignalRecorder.h"
#include "appregistry/QSTExponentialThrottlingPolicy.h"
#include "appregistry/QSTSyncThrottler.h"
#include "platform/dispatch/ManualClock.h"

#include <gtest/gtest.h>

namespace appregistry {
namespace {

using namespace std::chrono_literals;
using Reports = std::vector<std::string>;
using Timeouts = std::vector<double>;

TEST(QSTThrottlingPolicyTest, TheBaseNeverRetriesAndTheExponentialOneDoubles) {
    QSTThrottlingPolicy never;
    EXPECT_FALSE(never.canRetryAfterErrorCount(0));
    EXPECT_EQ(never.timeoutForErrorCount(3), 0.0);

    QSTExponentialThrottlingPolicy policy;
    EXPECT_EQ(policy.maximumRetryCount(), 4294967295u);
    EXPECT_EQ(policy.maximumBackoffSteps(), 9u);
    EXPECT_EQ(policy.initialThrottlingTime(), 30.0);
    EXPECT_TRUE(policy.canRetryAfterErrorCount(4294967295u));
    // The pause is the initial time doubled once per error, for at most maximumBackoffSteps
    // doublings: 30 × 2^9 = 15360. The largest possible count therefore gives the cap and does not
    // overflow.
    EXPECT_EQ(policy.timeoutForErrorCount(4294967295u), 15360.0);
    policy.setInitialThrottlingTime(1.5);
    policy.setMaximumBackoffSteps(2);
    policy.setMaximumRetryCount(3);
    EXPECT_EQ(policy.timeoutForErrorCount(1), 3.0);
    // Seven errors are held to two steps: 1.5 × 2^2 = 6. One error above gave 1.5 × 2 = 3.
    EXPECT_EQ(policy.timeoutForErrorCount(7), 6.0);
    // The maximum itself is still allowed; refusal starts one above it.
    EXPECT_TRUE(policy.canRetryAfterErrorCount(3));
    EXPECT_FALSE(policy.canRetryAfterErrorCount(4));
}

class TimeoutRecorder : public QSTSyncThrottlerDelegate {
public:
    void syncThrottler(QSTSyncThrottler&, double timeout) override {
        // Locked because the throttler may report from a queue while the test thread takes the
        // list.
        std::lock_guard guard(mutex_);
        timeouts_.push_back(timeout);
    }
    Timeouts take() {
        std::lock_guard guard(mutex_);
        return std::exchange(timeouts_, {});
    }

private:
    std::mutex mutex_;
    Timeouts timeouts_;
};

// Retries only after an even number of failures.
class EvenCountsPolicy : public QSTExponentialThrottlingPolicy {
public:
    bool canRetryAfterErrorCount(uint32_t count) const override { return count % 2 == 0; }
};

// The coordinator's set-up: the retry source on the sync queue, resumed once by its owner, and
// the exponential policy with ten retries at most.
class QSTSyncThrottlerTest : public ::testing::Test {
protected:
    void SetUp() override { make(coordinatorPolicy()); }

    static std::unique_ptr<QSTThrottlingPolicy> coordinatorPolicy() {
        auto policy = std::make_unique<QSTExponentialThrottlingPolicy>();
        policy->setMaximumRetryCount(10);
        return policy;
    }

    void make(std::unique_ptr<QSTThrottlingPolicy> policy) {
        auto source = QSTSyncSignalSource::initWithQueue(syncQueue_);
        source->setDelegate(reports_);
        // Lifts the source's initial hold. Without it no retry would reach reports_, whatever the
        // throttler did.
        source->resume();
        throttler_ = QSTSyncThrottler::initWithSyncSignalSource(source, std::move(policy));
        throttler_->setDelegate(timeouts_);
    }

    // What the timer queue and then the sync queue were given has run.
    void settle() {
        // A retry crosses from the timer queue to the sync queue, hence this order. The repeats
        // catch work that the blocks just run have queued.
        for (int i = 0; i < 3; ++i) {
            throttler_->timerQueue()->sync([] {});
            syncQueue_->sync([] {});
        }
    }
    void advance(std::chrono::nanoseconds d) {
        // Only the manual clock moves, so hours of pauses cost no real time; settling then lets a
        // fired timer's work finish before the test looks.
        clock_->advance(d);
        settle();
    }
    // A session as the coordinator runs one.
    void session(bool success, bool reset = false) {
        // The order matters: beginning cancels a retry still armed, and a failed session asks for
        // its retry before it completes. The pause follows the failures before this one, so the
        // first gets 30 × 2^0 = 30.
        throttler_->syncDidBegin();
        if (!success)
            throttler_->scheduleRetry(reset);
        throttler_->syncDidComplete(success);
        settle();
    }
    uint32_t failureCount() {
        uint32_t count = 0;
        // Read on the timer queue, so the value takes its turn behind work already queued there
        // and does not race it.
        throttler_->timerQueue()->sync([&] { count = throttler_->failureCount(); });
        return count;
    }
    bool armed() {
        bool armed = false;
        throttler_->timerQueue()->sync([&] { armed = bool(throttler_->timer()); });
        return armed;
    }

    // Declared first so that the manual clock is in place before the queues and the throttler are
    // built, and goes away after them.
    std::unique_ptr<platform::ManualClock> clock_ = platform::Clock::installManual();
    std::shared_ptr<platform::dispatch::Queue> syncQueue_ = platform::dispatch::Queue::serial("test.sync");
    std::shared_ptr<test::QSTSyncSignalRecorder> reports_ = std::make_shared<test::QSTSyncSignalRecorder>();
    std::shared_ptr<TimeoutRecorder> timeouts_ = std::make_shared<TimeoutRecorder>();
    std::shared_ptr<QSTSyncThrottler> throttler_;
};

TEST_F(QSTSyncThrottlerTest, ConsecutiveFailuresWaitTwiceAsLongUpToElevenRetries) {
    // The policy is asked with counts 0 to 11. Counts 0 to 9 give 30 up to 15360, count 10 stays
    // at the nine-step cap and gives 15360 again, and 11 is above the maximum of ten, so the last
    // failure adds no timeout.
    for (int i = 0; i < 12; ++i)
        session(false);
    EXPECT_EQ(timeouts_->take(),
              (Timeouts{30, 60, 120, 240, 480, 960, 1920, 3840, 7680, 15360, 15360}));
    EXPECT_EQ(failureCount(), 12u);
    EXPECT_FALSE(armed()) << "the twelfth failure arms nothing";
    // Longer than the longest pause of 15360 s, so a retry left over from an earlier session would
    // show up here.
    advance(20000s);
    EXPECT_EQ(reports_->take(), Reports{}) << "each session cancelled the retry before it";
}

TEST_F(QSTSyncThrottlerTest, TheRetryReportsOnceTheTimerHasFiredAndNoSessionHoldsTheSource) {
    session(false);
    EXPECT_TRUE(armed());
    advance(29s);
    EXPECT_EQ(reports_->take(), Reports{});
    // Reaches 30 s exactly: the timer is due at its time, not after it.
    advance(1s);
    EXPECT_EQ(reports_->take(), Reports{"changes"});
    EXPECT_FALSE(armed());

    // The timer runs out while the failed session has not completed yet.
    throttler_->syncDidBegin();
    throttler_->scheduleRetry(true);
    // This is the second failure in a row, so the pause is 60 s and the timer fires here. The open
    // session still holds the source, and the report waits for syncDidComplete.
    advance(60s);
    EXPECT_EQ(reports_->take(), Reports{});
    throttler_->syncDidComplete(false);
    settle();
    EXPECT_EQ(reports_->take(), Reports{"reset"});
}

TEST_F(QSTSyncThrottlerTest, ASuccessStartsTheCountOver) {
    session(false);
    session(false);
    session(false);
    EXPECT_EQ(timeouts_->take(), (Timeouts{30, 60, 120}));
    session(true);
    EXPECT_EQ(failureCount(), 0u);
    // With the count back at 0 the pause is 30 again; a fourth failure in a row would have given
    // 240.
    session(false);
    EXPECT_EQ(timeouts_->take(), Timeouts{30});
}

TEST_F(QSTSyncThrottlerTest, ASessionStartedDuringAnArmedRetryReplacesIt) {
    session(false);
    throttler_->syncDidBegin();
    settle();
    EXPECT_FALSE(armed());
    // Well past the 30 s of the retry that syncDidBegin cancelled, which must stay silent.
    advance(100s);
    throttler_->syncDidComplete(true);
    settle();
    EXPECT_EQ(reports_->take(), Reports{});

    // Every level was released: a later retry still reports.
    session(false);
    advance(30s);
    EXPECT_EQ(reports_->take(), Reports{"changes"});
}

TEST_F(QSTSyncThrottlerTest, AFailureNotRetriedStillCounts) {
    make(std::make_unique<EvenCountsPolicy>());
    session(false);
    session(false);
    EXPECT_EQ(failureCount(), 2u);
    // The policy was asked with 0, then 1, now 2. It refused 1, yet that failure counted, so this
    // pause is 30 × 2^2 = 120 and not 60.
    session(false);
    EXPECT_EQ(timeouts_->take(), (Timeouts{30, 120}));
}

TEST_F(QSTSyncThrottlerTest, AfterAnyMixOfSessionsAndRetriesALaterRetryStillReports) {
    session(false);
    advance(30s); // fired and reported
    session(false, true);
    session(false); // replaces the armed retry
    throttler_->syncDidBegin();
    // As long as the longest pause, so a timer that outlived syncDidBegin would fire here.
    advance(15360s);
    throttler_->syncDidComplete(true);
    session(true);
    session(false);
    advance(10s);
    session(false);
    reports_->take();
    timeouts_->take();

    // The last success set the count to 0 and two failures followed, so the policy is asked with 2
    // and gives 120.
    session(false);
    EXPECT_EQ(timeouts_->take(), Timeouts{120});
    advance(119s);
    EXPECT_EQ(reports_->take(), Reports{});
    advance(1s);
    EXPECT_EQ(reports_->take(), Reports{"changes"});
}

} // namespace
} // namespace appregistry
