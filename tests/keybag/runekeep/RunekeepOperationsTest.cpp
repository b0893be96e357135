#include "keybag/front/LVBootVariables.h"
#include "keybag/runekeep/LVRunekeepAccess.h"
#include "keybag/runekeep/LVRunekeepHealth.h"
#include "keybag/runekeep/LVRunekeepOperations.h"
#include "keybag/service/LVOperations.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/nearfield/SimulatedSecureElement.h"
#include "tests/keybag/runekeep/RunekeepTest.h"
#include "tests/keybag/support/KeybagOperationCall.h"
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace lockvaultd::testing {
namespace {

using platform::Dictionary;
using platform::Value;

const std::string kPasscode = "1234";

template <class F, class... A> OperationResult call(F work, A&&... arguments) {
    return runOperation(work, LVCaller{}, std::forward<A>(arguments)...);
}

class RunekeepOperationsTest : public RunekeepTest {
protected:
    void enrol() {
        runekeep_enroll(0, kPasscode.data(), kPasscode.size());
        ASSERT_TRUE(keyStore_.bound());
    }
    uint32_t unlock(const std::string& passcode) {
        OperationResult r = call(ops::RunekeepUnlockWithSecret, secretOf(passcode));
        EXPECT_EQ(r.error, 0);
        EXPECT_EQ(r.values.size(), 1u);
        return r.values.empty() ? 0 : uint32_t(r.values[0].asInt());
    }
};

TEST_F(RunekeepOperationsTest, EnrolmentBindsTheBagToSlotZero) {
    OperationResult r = call(ops::RunekeepEnrollWithSecret, secretOf(kPasscode));
    EXPECT_EQ(r.error, 0);
    EXPECT_TRUE(r.values.empty());
    drain("passcode");
    ASSERT_TRUE(keyStore_.bound());
    EXPECT_EQ(keyStore_.slot, 0);
    EXPECT_EQ(keyStore_.token.size(), 16u);
    EXPECT_EQ(keyStore_.seSecret.size(), 32u);
    EXPECT_NE(elementData()[0], 0xEE);
    EXPECT_TRUE(logged("success enroll"));
    EXPECT_TRUE(tallied(kRunekeepTallyEnroll));
}

TEST_F(RunekeepOperationsTest, RecoveryCountAndPreflightGateEnrolment) {
    struct Case {
        const char* name;
        const char* count;
        bool internal;
        uint64_t flags;
        Dictionary element;
        bool binds;
        const char* line;
    };
    const Case cases[] = {
        {"count 2, customer build", "2", false, 0, {}, false, "bad user experience = 2"},
        {"count 1, customer build", "1", false, 0, {}, true, "success enroll"},
        {"count 2, internal build", "2", true, 0, {}, true, "ignoring recovery count (2)"},
        {"count 2, internal build honouring it",
         "2",
         true,
         0x800,
         {},
         false,
         "bad user experience = 2"},
        {"element was booted",
         nullptr,
         false,
         0,
         {{"BootHistory", Value(platform::Array{Value(2)})}},
         false,
         "preflight failed 1"},
        {"empty passcode", nullptr, false, 0, {}, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(platform::nearfield::SimulatedSecureElement::install(root(), c.element));
        keyStore_.lockState = 0;
        deleteNVRam(kRunekeepCountVariable);
        if (c.count) {
            ASSERT_EQ(setNVRam(kRunekeepCountVariable, c.count), 0);
        }
        platform::devinfo::setAnswerForTesting("InternalBuild", Value(c.internal));
        RunekeepSetDebugFlags(c.flags);
        std::string passcode = c.line ? kPasscode : "";
        runekeep_enroll(0, passcode.data(), passcode.size());
        EXPECT_EQ(keyStore_.bound(), c.binds);
        if (c.line) {
            EXPECT_TRUE(logged(c.line));
        }
    }
}

TEST_F(RunekeepOperationsTest, UnlockGivesTheKeyStoreTheSlotsSecret) {
    enrol();
    platform::Data enrolled = keyStore_.seSecret;
    keyStore_.seSecret.clear();
    int64_t resets = elementCalls("resetCounter");
    EXPECT_EQ(unlock(kPasscode), 0u);
    EXPECT_EQ(keyStore_.seSecret, enrolled);
    drain("secureElement");
    // The check after the unlock resets the slot's counter.
    EXPECT_EQ(elementCalls("resetCounter"), resets + 1);
    EXPECT_TRUE(logged("no need to de-auth (238)"));
}

TEST_F(RunekeepOperationsTest, UnlockFailuresOfTheKeyStoreAreNotRecoveries) {
    enrol();
    EXPECT_EQ(unlock("9999"), 0xe00002e2u);
    EXPECT_EQ(keyStore_.recoveryRequests, 0);
    EXPECT_TRUE(logged("runekeep unlock failed"));
}

TEST_F(RunekeepOperationsTest, UnlockWithEmptyPasscodeLeavesTheElementAlone) {
    EXPECT_EQ(unlock(""), 0xE00002CEu);
    EXPECT_EQ(element().count("SessionsStarted"), 0u);
}

TEST_F(RunekeepOperationsTest, DeriveFailureMarksTheBagForRecovery) {
    enrol();
    setElement({{"Failures",
                 Value(Dictionary{{"derive", Value(Dictionary{{"Status", Value(0x6A84)}})}})}});
    EXPECT_EQ(unlock(kPasscode), 0xE007C015u);
    EXPECT_EQ(keyStore_.recoveryRequests, 1);
    EXPECT_TRUE(tallied(kRunekeepTallyEol));
    auto all = tallies();
    uint64_t expected = runekeep_make_recovery_value(0, 0, 0x6A84, 7);
    EXPECT_EQ(uint64_t(all.back().second), expected);
}

TEST_F(RunekeepOperationsTest, UnlockWithoutSessionWithinTheTimeoutRequestsRecovery) {
    enrol();
    setElement({{"Sessions", Value("hang")}});
    auto clock = platform::Clock::installManual();
    std::atomic<bool> done{false};
    uint32_t result = 0;
    std::thread worker([&] {
        result = lockvaultd_RunekeepUnlock(0, kPasscode.data(), kPasscode.size());
        done = true;
    });
    // Each of the three attempts waits 10 s; the clock moves only when someone waits.
    while (!done) {
        if (clock->timedWaiters() > 0)
            clock->advance(std::chrono::seconds(10));
        else
            std::this_thread::yield();
    }
    worker.join();
    clock.reset();
    // The timed-out sessions are ended in the background; let that finish inside the test.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        auto state = element();
        auto ended = state.find("SessionsEnded");
        return ended != state.end() && ended->second.asInt() >= 3;
    }));
    EXPECT_EQ(result, 0xE007C015u);
    EXPECT_EQ(keyStore_.recoveryRequests, 1);
    EXPECT_TRUE(logged("signaling end of session due to timeout"));
    EXPECT_TRUE(logged("CreateSessionTimeout() failed"));
    EXPECT_FALSE(RunekeepPowerAssertionHeld());
}

TEST_F(RunekeepOperationsTest, WornOutSlotIsUnboundAfterUnlock) {
    enrol();
    setElement({{"WriteLimit", Value(1000)}, {"WriteCount", Value(950)}});
    EXPECT_EQ(unlock(kPasscode), 0u);
    drain("secureElement");
    ASSERT_EQ(keyStore_.unbinds.size(), 1u);
    EXPECT_EQ(keyStore_.unbinds[0], kPasscode);
    EXPECT_FALSE(keyStore_.bound());
    EXPECT_TRUE(tallied(kRunekeepTallyRecoveryRequired));
}

TEST_F(RunekeepOperationsTest, PostUnlockWithdrawsAPendingUpdateAuthorisation) {
    enrol();
    platform::Data data = elementData();
    data[10] = 0;
    setElement({{"Data", Value(data)}});
    EXPECT_EQ(unlock(kPasscode), 0u);
    drain("secureElement");
    EXPECT_EQ(elementData()[10], 0xEE);
    EXPECT_TRUE(logged("sucess de-auth seupdate (0)"));
}

TEST_F(RunekeepOperationsTest, DebugMaskIsSignExtended) {
    OperationResult r = call(ops::RunekeepDebugWithDebugMask, int64_t(-2));
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(RunekeepGetDebugFlags(), 0xFFFFFFFFFFFFFFFEull);
    ASSERT_FALSE(tallies().empty());
    EXPECT_EQ(tallies().back().first, kRunekeepTallyDebug);
    EXPECT_TRUE(logged("Runekeep Debug changed from 0x0 to 0xfffffffffffffffe"));
}

// The "-> %llu ms" figures count thousandths of a millisecond of the clock, the cost of reading
// it left out (nothing, on a manual clock, once the cost was measured on it or on real time).
TEST(RunekeepElapsedTime, CountsMicrosecondsOfThePlatformClock) {
    auto clock = platform::Clock::installManual();
    auto start = platform::Clock::now();
    EXPECT_EQ(runekeep_elapsed_time(start), 0u);
    clock->advance(std::chrono::milliseconds(7));
    uint64_t elapsed = runekeep_elapsed_time(start);
    EXPECT_LE(elapsed, 7000u);
    EXPECT_GE(elapsed, 6990u);
}

} // namespace
} // namespace lockvaultd::testing
