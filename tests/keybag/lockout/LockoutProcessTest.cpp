// The lockout journal as the daemon keeps it when clients report passcode entry outcomes.
#include "platform/foundation/Date.h"
#include "platform/foundation/PropertyList.h"
#include "tests/keybag/support/KeybagServiceClient.h"
#include "tests/keybag/support/LockvaultdProcessFixture.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>

namespace lockvaultd {
namespace {

using testing::KeybagCaller;

constexpr const char* kJournal = "/private/var/keybags/LockoutState.plist";

class LockoutProcessTest : public testing::LockvaultdProcessFixture {
protected:
    void note(const char* operation) {
        auto reply = testing::callKeybagService(device_.root(), KeybagCaller::Device, operation);
        ASSERT_TRUE(reply.answered) << reply.output;
        EXPECT_EQ(reply.error, 0);
    }
    // The journal's only entry (the foreground user's).
    platform::Dictionary entry() {
        auto plist = platform::readPropertyListFile(device_.hostPath(kJournal));
        if (!plist || !plist->isDictionary() || plist->asDictionary().size() != 1)
            return {};
        const platform::Value& only = plist->asDictionary().begin()->second;
        return only.isDictionary() ? only.asDictionary() : platform::Dictionary();
    }
    static double nowSinceReference() {
        return platform::Date::fromSystemClock(std::chrono::system_clock::now())
            .secondsSinceReference();
    }
};

TEST_F(LockoutProcessTest, FailuresFollowTheScheduleAndASuccessClearsThem) {
    note("18");
    note("18"); // a second entry begin before the outcome is not charged
    note("20");
    for (int i = 0; i < 5; ++i) {
        note("18");
        note("20");
    }
    platform::Dictionary charged = entry();
    ASSERT_TRUE(charged.count("QLVDeviceLockFailedAttempts")) << device_.logs();
    EXPECT_EQ(charged.at("QLVDeviceLockFailedAttempts").asUInt(), 6u);
    ASSERT_TRUE(charged.count("QLVDeviceLockBlockTimeIntervalSinceReferenceDate"));
    double until = charged.at("QLVDeviceLockBlockTimeIntervalSinceReferenceDate").asDouble();
    EXPECT_GT(until, nowSinceReference());
    EXPECT_LE(until, nowSinceReference() + 60);

    note("19");
    EXPECT_TRUE(entry().empty());
}

} // namespace
} // namespace lockvaultd
