#include "keybag/front/LVBootVariables.h"
#include "keybag/front/LVPropertyListFiles.h"
#include "keybag/runekeep/LVRunekeepAccess.h"
#include "keybag/runekeep/LVRunekeepHealth.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/svcmgr/Activity.h"
#include "tests/keybag/runekeep/RunekeepTest.h"

#include <gtest/gtest.h>

namespace lockvaultd::testing {
namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;

Dictionary healthWith(Array entries) {
    return {{"_DVERS", Value(4)}, {"_DTIME", Value(1000)}, {"_DDATA", Value(std::move(entries))}};
}

Array zeros(size_t n) {
    return Array(n, Value(uint64_t(0)));
}

class RunekeepHealthTest : public RunekeepTest {
protected:
    void SetUp() override {
        RunekeepTest::SetUp();
        clock_ = platform::Clock::installManual();
        clock_->setWallNow(std::chrono::system_clock::time_point(std::chrono::hours(24 * 20000)));
    }
    void TearDown() override {
        RunekeepTest::TearDown();
        clock_.reset();
    }

    std::optional<Dictionary> healthFile() { return load_binary_dict(kRunekeepHealthPath); }
    size_t entries() {
        auto h = healthFile();
        return h ? (*h)["_DDATA"].asArray().size() : 0;
    }
    void nextDay() { clock_->setWallNow(platform::Clock::wallNow() + std::chrono::hours(24)); }

    std::unique_ptr<platform::ManualClock> clock_;
};

TEST_F(RunekeepHealthTest, HealthyOnlyWithFourteenCleanEntries) {
    struct Case {
        const char* name;
        Dictionary plist;
        int healthyCalls;
    };
    Array oneFailure = zeros(14);
    oneFailure[6] = Value(uint64_t(0x45));
    Dictionary withFail = healthWith(zeros(14));
    withFail["_DFAIL"] = Value(uint64_t(7));
    const Case cases[] = {
        {"fourteen zeros", healthWith(zeros(14)), 1},
        {"thirteen zeros", healthWith(zeros(13)), 0},
        {"one failure among them", healthWith(oneFailure), 0},
        {"an old failure remembered", withFail, 0},
        {"no data", Dictionary{{"_DVERS", Value(4)}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        keyStore_.healthyCalls = 0;
        runekeep_evaluate_health_plist(&c.plist);
        EXPECT_EQ(keyStore_.healthyCalls, c.healthyCalls);
    }
}

TEST_F(RunekeepHealthTest, DailyChecksFillTheRecordUntilHealthy) {
    for (int day = 1; day <= 13; ++day) {
        collect_runekeep_health_data();
        ASSERT_EQ(entries(), size_t(day));
        // A second run the same day waits for the spacing.
        collect_runekeep_health_data();
        ASSERT_EQ(entries(), size_t(day));
        nextDay();
    }
    EXPECT_EQ(keyStore_.healthyCalls, 0);
    EXPECT_TRUE(logged("not enough time has passed since last check"));
    collect_runekeep_health_data();
    EXPECT_EQ(entries(), 14u);
    EXPECT_EQ(keyStore_.healthyCalls, 1);
    nextDay();
    collect_runekeep_health_data();
    EXPECT_EQ(entries(), 14u);
    EXPECT_TRUE(logged("at capacity, forgetting oldest data entry"));
}

TEST_F(RunekeepHealthTest, FailureIsRememberedAndTransientCodesAreNot) {
    setElement({{"WriteLimit", Value(10000)}});
    collect_runekeep_health_data();
    auto h = healthFile();
    ASSERT_TRUE(h);
    EXPECT_EQ((*h)["_DFAIL"].asUInt(), 5u);
    EXPECT_TRUE(tallied(kRunekeepTallyPreflightFail));
    nextDay();
    RunekeepSetDebugFlags(kRunekeepDebugNoSession);
    collect_runekeep_health_data();
    EXPECT_EQ(entries(), 1u);
    EXPECT_TRUE(logged("not recording transient errors in health plist"));
}

TEST_F(RunekeepHealthTest, FileOfAnotherVersionIsReplaced) {
    Dictionary old = healthWith(zeros(13));
    old["_DVERS"] = Value(3);
    ASSERT_EQ(store_binary_dict(old, kRunekeepHealthPath), 0);
    collect_runekeep_health_data();
    EXPECT_EQ(entries(), 1u);
    EXPECT_TRUE(logged("non-current version 3"));
}

TEST_F(RunekeepHealthTest, DebugBit0x80SkipsTheSpacing) {
    RunekeepSetDebugFlags(kRunekeepDebugFastHealth);
    collect_runekeep_health_data();
    collect_runekeep_health_data();
    EXPECT_EQ(entries(), 2u);
}

TEST_F(RunekeepHealthTest, BoundBagIsNotPreflighted) {
    keyStore_.lockState = 0x2000;
    collect_runekeep_health_data();
    EXPECT_EQ(entries(), 0u);
    EXPECT_EQ(elementCalls("allocateSlot"), 0);
    EXPECT_TRUE(logged("can't preflight, already bound to SE"));
}

TEST_F(RunekeepHealthTest, RecoveryCompletionWithStatusZeroDeletesTheRecord) {
    struct Case {
        const char* name;
        int32_t status;
        bool kept;
        const char* count;
    };
    const Case cases[] = {{"completed", 0, false, "1"}, {"failed", 5, true, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        deleteNVRam(kRunekeepCountVariable);
        ASSERT_EQ(store_binary_dict(healthWith(zeros(3)), kRunekeepHealthPath), 0);
        handle_recovery_completion(c.status);
        drain("secureElement");
        EXPECT_EQ(healthFile().has_value(), c.kept);
        int exists = 0;
        std::string value;
        ASSERT_EQ(getNVRam(kRunekeepCountVariable, &exists, &value), 0);
        EXPECT_EQ(exists != 0, c.count != nullptr);
        if (c.count) {
            EXPECT_EQ(value, c.count);
        }
    }
    EXPECT_TRUE(tallied(kRunekeepTallyRecoverySuccess));
}

TEST_F(RunekeepHealthTest, StartupReadsTheDebugVariableAndTheSkipPreference) {
    struct Case {
        const char* name;
        Value skip; // null: no managed preferences file
        bool healthy;
    };
    const Case cases[] = {
        {"no file", Value(), false},    {"zero", Value(0), false},
        {"negative", Value(-1), false}, {"a string", Value("1"), false},
        {"positive", Value(1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        keyStore_.healthyCalls = 0;
        ::unlink(hostPath(kRunekeepManagedPreferencesPath).c_str());
        if (!c.skip.isNull()) {
            ASSERT_EQ(
                ::system(
                    ("mkdir -p '" + hostPath("/Library/Managed Preferences/mobile") + "'").c_str()),
                0);
            ASSERT_EQ(store_binary_dict({{kRunekeepSkipHealthCheckKey, c.skip}},
                                        kRunekeepManagedPreferencesPath),
                      0);
        }
        runekeep_startup_init();
        EXPECT_EQ(keyStore_.healthyCalls, c.healthy ? 1 : 0);
    }
    ASSERT_EQ(setNVRam(kRunekeepDebugVariable, "0x180"), 0);
    runekeep_startup_init();
    EXPECT_EQ(RunekeepGetDebugFlags(), 0x180u);
    ASSERT_EQ(setNVRam(kRunekeepDebugVariable, "12zz"), 0);
    RunekeepSetDebugFlags(0);
    runekeep_startup_init();
    EXPECT_EQ(RunekeepGetDebugFlags(), 0u);
}

TEST_F(RunekeepHealthTest, CheckInSetsCriteriaOnlyOnce) {
    struct Case {
        const char* name;
        uint64_t flags;
        Dictionary kept;
        int64_t interval;
    };
    const Case cases[] = {
        {"twice a day", 0, {}, 43200},
        {"debug bit 0x80", 0x80, {}, 30},
        {"criteria kept by svcmgr", 0, {{"Interval", Value(7)}}, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunekeepSetDebugFlags(c.flags);
        platform::svcmgr::Activity activity(kRunekeepHealthActivity, nullptr, nullptr, c.kept,
                                            false);
        runekeep_health_check_in(activity);
        Dictionary criteria = activity.copyCriteria();
        EXPECT_EQ(criteria["Interval"].asInt(), c.interval);
    }
    EXPECT_TRUE(logged("activity criteria already set"));
}

TEST_F(RunekeepHealthTest, RunReportsEnrolmentAndCollectsOnlyForAnUnboundBag) {
    struct Case {
        const char* name;
        uint32_t lockState;
        const char* tally; // null: none
        size_t entries;
    };
    const Case cases[] = {
        {"un-enrolled", 0, kRunekeepTallyUnenroll, 1},
        {"enrolled", 0x2000, kRunekeepTallyEnroll, 0},
        {"no passcode", 0x2, nullptr, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(hostPath(kRunekeepHealthPath).c_str());
        keyStore_.lockState = c.lockState;
        size_t before = tallies().size();
        runekeep_health_run();
        auto posted = tallies();
        bool reported = false;
        for (size_t i = before; i < posted.size(); ++i)
            reported |= c.tally && posted[i].first == c.tally;
        EXPECT_EQ(reported, c.tally != nullptr);
        EXPECT_EQ(entries(), c.entries);
    }
}

} // namespace
} // namespace lockvaultd::testing
