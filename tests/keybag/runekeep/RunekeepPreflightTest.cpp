#include "keybag/front/LVPropertyListFiles.h"
#include "keybag/runekeep/LVRunekeepAccess.h"
#include "keybag/runekeep/LVRunekeepPreflight.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/nearfield/PowerAssertion.h"
#include "platform/nearfield/SimulatedSecureElement.h"
#include "tests/keybag/runekeep/RunekeepTest.h"

#include <gtest/gtest.h>

namespace lockvaultd::testing {
namespace {

using platform::Data;
using platform::Dictionary;
using platform::Value;

Value failing(uint32_t error, uint32_t status, int64_t remaining = -1) {
    return Value(Dictionary{{"Error", Value(int64_t(error))},
                            {"Status", Value(int64_t(status))},
                            {"Remaining", Value(remaining)}});
}

Value failures(const char* request, Value how) {
    return Value(Dictionary{{request, std::move(how)}});
}

const Data kAllFree(11, 0xEE);

class RunekeepPreflightTest : public RunekeepTest {};

TEST_F(RunekeepPreflightTest, OutcomeOfEachElementState) {
    struct Case {
        const char* name;
        Dictionary element;
        int caller;
        uint32_t code;
        int64_t allocations; // -1: not checked
    };
    const Case cases[] = {
        {"passes", {}, kRunekeepCallerHealth, 0, 1},
        {"boot history, enrolment",
         {{"BootHistory", Value(platform::Array{Value(1)})}},
         kRunekeepCallerEnrolment,
         1,
         0},
        {"boot history, health",
         {{"BootHistory", Value(platform::Array{Value(1)})}},
         kRunekeepCallerHealth,
         0,
         1},
        {"no session", {{"Sessions", Value("refuse")}}, kRunekeepCallerHealth, 2, 0},
        {"getData other status",
         {{"Failures", failures("getData", failing(0, 0x6F00))}},
         kRunekeepCallerHealth,
         3 | 0x6F00u << 16,
         0},
        {"no free slot", {{"Data", Value(Data(11, 0x01))}}, kRunekeepCallerHealth, 4, 0},
        {"limit of 10000", {{"WriteLimit", Value(10000)}}, kRunekeepCallerHealth, 5, 0},
        {"count at limit minus 10000",
         {{"WriteLimit", Value(30000)}, {"WriteCount", Value(20000)}},
         kRunekeepCallerHealth,
         5,
         0},
        {"allocation refused",
         {{"Failures", failures("allocateSlot", failing(0, 0x6985))}},
         kRunekeepCallerHealth,
         6 | 0x6985u << 16,
         3},
        {"derive fails",
         {{"Failures", failures("derive", failing(0, 0x6A80))}},
         kRunekeepCallerHealth,
         7 | 0x6A80u << 16,
         1},
        {"reset fails",
         {{"Failures", failures("resetCounter", failing(0, 0x6982))}},
         kRunekeepCallerHealth,
         8 | 0x6982u << 16,
         1},
        {"derives differ", {{"DeriveDrift", Value(true)}}, kRunekeepCallerHealth, 9, 1},
        {"authorisation fails",
         {{"Failures", failures("authorizeUpdate", failing(0, 0x6982))}},
         kRunekeepCallerHealth,
         10 | 0x6982u << 16,
         1},
        {"restricted mode",
         {{"Failures", failures("getData", failing(0, 0x66A5))}},
         kRunekeepCallerHealth,
         12 | 0x66A5u << 16,
         0},
        {"no passcode application",
         {{"Failures", failures("getData", failing(0, 0x6A82))}},
         kRunekeepCallerHealth,
         13 | 0x6A82u << 16,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(platform::nearfield::SimulatedSecureElement::install(root(), c.element));
        EXPECT_EQ(RunekeepPreflightCheck(c.caller, nullptr), c.code);
        EXPECT_EQ(elementCalls("allocateSlot"), c.allocations);
        if (c.allocations > 0 && c.code != 6 && (c.code & 0xff) != 6) {
            // Whatever failed after the allocation, the test slot is given back.
            EXPECT_EQ(elementData(), kAllFree);
        }
        EXPECT_TRUE(platform::nearfield::heldPowerAssertions().empty());
    }
}

TEST_F(RunekeepPreflightTest, FailedDeleteIsOutcome11) {
    setElement({{"Failures", failures("deleteSlot", failing(0, 0x6985))}});
    EXPECT_EQ(RunekeepPreflightCheck(kRunekeepCallerHealth, nullptr), 11u | 0x6985u << 16);
}

TEST_F(RunekeepPreflightTest, FalsePreconditionIsOutcome14AndTouchesNoSlot) {
    EXPECT_EQ(RunekeepPreflightCheck(kRunekeepCallerHealth, [] { return false; }), 14u);
    EXPECT_EQ(elementCalls("getData"), 0);
    EXPECT_TRUE(logged("unsatisfactory condition for preflight"));
    EXPECT_EQ(element()["SessionsEnded"].asInt(), 1);
}

TEST_F(RunekeepPreflightTest, SessionDebugBits) {
    struct Case {
        const char* name;
        uint64_t flags;
        bool gotSession;
        int64_t started;
    };
    const Case cases[] = {
        {"0x100 never opens a session", 0x100, false, 0},
        {"0x200 gets the third session", 0x200, true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(platform::nearfield::SimulatedSecureElement::install(root()));
        platform::nearfield::resetPowerAssertionsForTesting();
        RunekeepSetDebugFlags(c.flags);
        RunekeepSession session = RunekeepCreateSession();
        EXPECT_EQ(session != nullptr, c.gotSession);
        EXPECT_EQ(element()["SessionsStarted"].asInt(), c.started);
        EXPECT_EQ(platform::nearfield::createdPowerAssertionCount(), 1u);
        EXPECT_EQ(platform::nearfield::heldPowerAssertions().size(), c.gotSession ? 1u : 0u);
        RunekeepEndSession(session);
        EXPECT_TRUE(platform::nearfield::heldPowerAssertions().empty());
    }
    EXPECT_TRUE(logged("test failing session creation 1"));
}

TEST_F(RunekeepPreflightTest, PowerAssertionIsTheSessionsOwn) {
    RunekeepSession session = RunekeepCreateSession();
    ASSERT_TRUE(session);
    auto held = platform::nearfield::heldPowerAssertions();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].type, "PreventUserIdleSystemSleep");
    EXPECT_EQ(held[0].level, 255);
    EXPECT_EQ(held[0].name, "Runekeep session in progress..");
    RunekeepEndSession(session);
    EXPECT_FALSE(session);
    EXPECT_FALSE(RunekeepPowerAssertionHeld());
}

TEST_F(RunekeepPreflightTest, RequestRefusedForItsDebugBitIsNeverAttempted) {
    RunekeepSetDebugFlags(kRunekeepDebugFailDerive);
    EXPECT_EQ(RunekeepPreflightCheck(kRunekeepCallerHealth, nullptr),
              7u | 10u << 8 | 0xFFFFu << 16);
    EXPECT_EQ(elementCalls("derive"), 0);
    EXPECT_EQ(elementData(), kAllFree);
}

TEST_F(RunekeepPreflightTest, RetryReopensTheSessionOnlyAfterTransientErrors) {
    struct Case {
        const char* name;
        uint32_t error;
        int64_t sessions;
    };
    const Case cases[] = {{"status failure", 0, 1}, {"transient error", 7, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(platform::nearfield::SimulatedSecureElement::install(
            root(), {{"Failures", failures("getData", failing(c.error, 0x6F00))}}));
        RunekeepSession session = RunekeepCreateSession();
        ASSERT_TRUE(session);
        RunekeepResult r = RunekeepGetData(session, nullptr, nullptr, nullptr);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.status, 0x6F00u);
        EXPECT_EQ(elementCalls("getData"), 3);
        EXPECT_EQ(element()["SessionsStarted"].asInt(), c.sessions);
        RunekeepEndSession(session);
    }
}

TEST_F(RunekeepPreflightTest, RetryStopsAtTheFirstSuccess) {
    setElement({{"Failures", failures("getData", failing(0, 0x6F00, 1))}});
    RunekeepSession session = RunekeepCreateSession();
    EXPECT_TRUE(RunekeepGetData(session, nullptr, nullptr, nullptr).ok());
    EXPECT_EQ(elementCalls("getData"), 2);
    RunekeepEndSession(session);
}

TEST_F(RunekeepPreflightTest, AnyDebugFlagStopsStatistics) {
    EXPECT_EQ(RunekeepPreflightCheck(kRunekeepCallerHealth, nullptr), 0u);
    EXPECT_TRUE(tallied(kRunekeepTallyWriteCount));
    ASSERT_TRUE(platform::nearfield::SimulatedSecureElement::install(root()));
    size_t before = tallies().size();
    RunekeepSetDebugFlags(uint64_t(1) << 40);
    EXPECT_FALSE(RunekeepIsReportingEnabled());
    EXPECT_EQ(RunekeepPreflightCheck(kRunekeepCallerHealth, nullptr), 0u);
    EXPECT_EQ(tallies().size(), before);
}

TEST_F(RunekeepPreflightTest, WithoutTheLibraryNothingIsSupported) {
    platform::nearfield::setHardwareManagerForTesting(nullptr);
    runekeep_reset_for_testing();
    EXPECT_FALSE(is_runekeep_supported());
    RunekeepSession none;
    EXPECT_EQ(RunekeepRetry(none, nullptr).error, kRunekeepErrorNoLibrary);
    EXPECT_EQ(RunekeepPreflightCheck(kRunekeepCallerHealth, nullptr), 2u);
}

TEST_F(RunekeepPreflightTest, SupportNeedsBothAnswers) {
    struct Case {
        const char* name;
        platform::Value hasSEP;
        platform::Value second;
        bool supported;
    };
    const Case cases[] = {
        {"both", Value(true), Value(true), true},
        {"no HasSEP answer", Value(), Value(true), false},
        {"HasSEP false", Value(false), Value(true), false},
        {"second false", Value(true), Value(false), false},
        {"no second answer", Value(true), Value(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::devinfo::setAnswerForTesting("HasSEP", c.hasSEP);
        platform::devinfo::setAnswerForTesting(
            platform::devinfo::kDevinfoRoleSecondSecureElementCondition, c.second);
        EXPECT_EQ(is_runekeep_supported(), c.supported);
    }
}

TEST(RunekeepCodes, TransientPreflightCodes) {
    struct Case {
        uint32_t code;
        bool transient;
    };
    const Case cases[] = {{2, true},           {14, true},  {0x0703, true},  {0x07ff, true},
                          {0, false},          {4, false},  {0x0603, false}, {0x0800, false},
                          {0x66A5000C, false}, {0x22, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(runekeep_is_transient_error(c.code), c.transient);
    }
}

TEST(RunekeepCodes, SlotFromData) {
    struct Case {
        Data data;
        uint8_t slot;
    };
    const Case cases[] = {
        {Data(11, 0xEE), 0},
        {{1, 1, 1, 0xEE, 0xEE}, 3},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0xEE}, 255}, // only the first ten bytes are slots
        {{}, 255},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunekeepSlotFromData(c.data), c.slot);
}

TEST(RunekeepCodes, RecoveryValueAndEventNames) {
    EXPECT_EQ(runekeep_make_recovery_value(3, 0x107, 0x6A80, 5), 0x05'6A'80'07'03'03ull);
    EXPECT_STREQ(RunekeepErrorEventName(0x6A80), kRunekeepTallySentinel);
    EXPECT_STREQ(RunekeepErrorEventName(0x6A84), kRunekeepTallyEol);
    EXPECT_STREQ(RunekeepErrorEventName(0xFFFF), kRunekeepTallyDebug);
    EXPECT_EQ(RunekeepErrorEventName(0x9000), nullptr);
}

TEST_F(RunekeepPreflightTest, ReportValueCarriesTheHealthRecord) {
    // Without a health file: the code with bits 5–7 made 0b010 and the caller.
    EXPECT_EQ(runekeep_make_report_value(0x6A8000E7, kRunekeepCallerEnrolment),
              uint64_t(0x6A800047) | uint64_t(1 << 1) << 48);
    platform::Dictionary health{
        {"_DVERS", Value(4)},
        {"_DTIME", Value(1)},
        {"_DDATA", Value(platform::Array{Value(0), Value(5), Value(0), Value(9)})},
        {"_DFAIL", Value(9)},
    };
    ASSERT_EQ(store_binary_dict(health, "/var/root/.qlv_runekeep_health"), 0);
    setElement({{"SequenceCounter", Value(0x1030)}});
    uint64_t value = runekeep_make_report_value(5, kRunekeepCallerHealth);
    EXPECT_EQ(value & 0xffffffff, 0x45u);
    EXPECT_EQ((value >> 32) & 0xff, 2u);   // non-zero entries
    EXPECT_EQ((value >> 40) & 0xff, 4u);   // entries
    EXPECT_EQ((value >> 48) & 0xff, 0x9u); // failure entry, caller 0, high sequence counter
    EXPECT_EQ(value >> 56, 0u);
}

} // namespace
} // namespace lockvaultd::testing
