/*
 * Checks two kinds of assertion that are held for a time: one for the backlight, which ends by
 * itself after a time-out, and one for activating UI, which is counted while held. The backlight
 * tests move a manual clock and wait for the time-out handler, since it need not have run when
 * advance() returns. Both kinds keep their state for the whole process, so each test expects to
 * start with nothing held.
 */
#include "platform/dispatch/Dispatch.h"
#include "platform/homescreen/DRNSActivatingUIAssertion.h"
#include "platform/homescreen/DRNSBacklightAssertion.h"
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(HomeScreenAssertionTest, TheBacklightTimesOutAtFourSecondsAndATickleRenewsIt) {
    auto clock = platform::Clock::installManual();
    std::atomic<int> timeouts = 0;
    auto assertion = DRNSBacklightAssertion::initWithReason("ActivityGetStartedAnimation",
                                                            kDRNSMainDisplayBacklight, true, false,
                                                            4, [&] { ++timeouts; });
    EXPECT_EQ(DRNSBacklightAssertion::activeReasons(),
              std::vector<std::string>{"ActivityGetStartedAnimation"});
    EXPECT_TRUE(assertion->willPreventScreenOff());
    EXPECT_FALSE(assertion->willPreventGestures());

    clock->advance(milliseconds(3000));
    // The tickle comes at 3.000 s and moves the end from 4.000 to 7.000 s. The next step reaches
    // 6.999 s, where it must still be valid, and one more millisecond ends it.
    assertion->tickle(); // four seconds from here
    clock->advance(milliseconds(3999));
    EXPECT_TRUE(assertion->isValid());
    clock->advance(milliseconds(1));
    ASSERT_TRUE(testsupport::waitUntil([&] { return timeouts == 1; }));
    EXPECT_FALSE(assertion->isValid());
    EXPECT_TRUE(DRNSBacklightAssertion::activeReasons().empty());

    // Once timed out, a tickle brings nothing back, and no second time-out comes.
    assertion->tickle();
    // Ten seconds is well past another four, so a tickle that had restarted the timer would show
    // up as a second time-out.
    clock->advance(seconds(10));
    EXPECT_FALSE(assertion->isValid());
    EXPECT_EQ(timeouts, 1);
}

TEST(HomeScreenAssertionTest, AnInvalidatedBacklightNeverTimesOut) {
    auto clock = platform::Clock::installManual();
    std::atomic<int> timeouts = 0;
    auto assertion = DRNSBacklightAssertion::initWithReason("r", kDRNSMainDisplayBacklight, true,
                                                            false, 4, [&] { ++timeouts; });
    assertion->invalidate();
    clock->advance(seconds(5));
    // A block still queued would run before this one.
    auto later = DRNSBacklightAssertion::initWithReason("s", kDRNSMainDisplayBacklight, true, false,
                                                        1, [&] { timeouts += 10; });
    clock->advance(seconds(1));
    ASSERT_TRUE(testsupport::waitUntil([&] { return timeouts >= 10; }));
    // The first handler adds 1 and the second 10, so a late time-out of the invalidated assertion
    // would make this 11.
    EXPECT_EQ(timeouts, 10);
}

TEST(HomeScreenAssertionTest, ActivatingAssertionsAreCountedWhileHeld) {
    EXPECT_EQ(DRNSActivatingUIAssertion::heldCount(), 0);
    {
        DRNSActivatingUIAssertion first;
        auto second = std::make_unique<DRNSActivatingUIAssertion>();
        EXPECT_EQ(DRNSActivatingUIAssertion::heldCount(), 2);
        first.invalidate();
        // Invalidating twice must lower the count only once, or it would drop to 0 while second is
        // still held.
        first.invalidate();
        EXPECT_FALSE(first.isHeld());
        EXPECT_EQ(DRNSActivatingUIAssertion::heldCount(), 1);
        // Destroying an assertion that is still held releases it.
        second.reset();
        EXPECT_EQ(DRNSActivatingUIAssertion::heldCount(), 0);
    }
    // first was invalidated before it went out of scope, so its destructor must not lower the
    // count again, to -1.
    EXPECT_EQ(DRNSActivatingUIAssertion::heldCount(), 0);
}

} // namespace
