/*
 * Checks that a per-user limit admits connections up to a share, here two, and logs refusals
 * without flooding. An admission hands out a slot, and the share stays taken for as long as the
 * slot is kept, so the tests free places by dropping entries from a vector. Time comes from a
 * manual clock, which makes the spacing of the reports exact.
 */
#include "platform/tube/ConnectionLimit.h"

#include "platform/dispatch/ManualClock.h"
#include "tests/platform/tube/TubeTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace tubetest {
namespace {

using platform::tube::ConnectionLimit;

constexpr uid_t kNobody = 65534;
constexpr uid_t kOther = 65533;
constexpr const char* kReport = "refused: uid 65534 holds";

class ConnectionLimitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An exempt user is never refused, so the expectations below could not hold if the tests
        // ran as one of these two.
        if (ConnectionLimit::isExempt(kNobody) || ConnectionLimit::isExempt(kOther))
            GTEST_SKIP() << "this test runs as one of the users it limits";
    }

    // Admitted ones go into `held`; the result says whether it was.
    bool admit(uid_t uid, std::vector<std::shared_ptr<void>>& held, pid_t pid = 4242) {
        auto admission = limit_.admit(uid, pid);
        // Keeping the slot is what keeps the place taken. A refused caller has nothing to hold.
        if (admission.admitted)
            held.push_back(admission.slot);
        return admission.admitted;
    }

    // Declared before the limit, so the manual clock is installed by the time the limit is
    // constructed.
    std::unique_ptr<platform::ManualClock> clock_ = platform::Clock::installManual();
    LogCapture log_;
    ConnectionLimit limit_{"com.velbin.test.limit", 2};
};

TEST_F(ConnectionLimitTest, EachUserHoldsAtMostItsShareUntilOneGoes) {
    std::vector<std::shared_ptr<void>> nobody, other;
    EXPECT_TRUE(admit(kNobody, nobody));
    EXPECT_TRUE(admit(kNobody, nobody));
    EXPECT_FALSE(admit(kNobody, nobody));
    EXPECT_TRUE(admit(kOther, other)) << "another user has a share of its own";
    EXPECT_EQ(limit_.held(kNobody), 2u);
    EXPECT_EQ(limit_.held(kOther), 1u);

    // Dropping the slot gives the place back at once, with no separate release call.
    nobody.pop_back();
    EXPECT_EQ(limit_.held(kNobody), 1u);
    EXPECT_TRUE(admit(kNobody, nobody));
    nobody.clear();
    other.clear();
    EXPECT_EQ(limit_.held(kNobody), 0u);
    EXPECT_EQ(limit_.held(kOther), 0u);
}

TEST_F(ConnectionLimitTest, RootAndTheKernelAreNotCounted) {
    std::vector<std::shared_ptr<void>> held;
    for (uid_t uid : {uid_t(0), ::geteuid()}) {
        SCOPED_TRACE(uid);
        // Five is well over the share of two, yet all are admitted and the held count stays at
        // zero.
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(admit(uid, held));
        EXPECT_EQ(limit_.held(uid), 0u);
    }
}

TEST_F(ConnectionLimitTest, RefusalsAreReportedOnceABurstWithThePid) {
    std::vector<std::shared_ptr<void>> held;
    admit(kNobody, held);
    admit(kNobody, held);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(admit(kNobody, held, 700 + i));
    // Pids 700 to 704 were refused, but only the first of the burst is logged.
    EXPECT_EQ(log_.count(kReport), 1u);
    EXPECT_TRUE(log_.contains("from pid 700 refused"));

    // Under the limit and over it again: a new burst, but too soon after the report to make
    // another; it lasts however long it lasts.
    held.pop_back();
    EXPECT_TRUE(admit(kNobody, held));
    EXPECT_FALSE(admit(kNobody, held));
    clock_->advance(std::chrono::seconds(5));
    EXPECT_FALSE(admit(kNobody, held));
    EXPECT_EQ(log_.count(kReport), 1u);

    held.pop_back();
    EXPECT_TRUE(admit(kNobody, held));
    // This refusal starts a new burst after the clock moved on, so it is logged. The count of 6 is
    // the four silent ones of the first burst plus the two since, without this one.
    EXPECT_FALSE(admit(kNobody, held, 900));
    EXPECT_EQ(log_.count(kReport), 2u);
    EXPECT_TRUE(log_.contains("from pid 900 refused"));
    EXPECT_TRUE(log_.contains("(6 refused since the last report)"));
}

TEST(ConnectionLimitSetting, IsAWholePositiveNumber) {
    struct Case {
        const char* text;
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {"256", 256}, {"1", 1}, {"0", std::nullopt}, {"-1", std::nullopt},
        {"8 ", std::nullopt}, {"", std::nullopt}, {nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(none)");
        EXPECT_EQ(ConnectionLimit::parsePerUser(c.text), c.expected);
    }
}

} // namespace
} // namespace tubetest
