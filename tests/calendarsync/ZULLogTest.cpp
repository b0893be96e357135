/*
 * Checks how the log facility decides on redaction, what settings it gives its SQLite log, and how
 * clock ticks become seconds. The fixture points the device root at a temporary directory, so
 * preferences are written there. The redaction switch, the device answers and the cached internal
 * flag belong to the process, so TearDown puts them back for the next test.
 */
#include "calendarsync/ZULDebugTransactionsNote.h"
#include "calendarsync/ZULLog.h"
#include "calendarsync/ZULMonoTimeToSeconds.h"
#include "calendarsync/ZULObfuscate.h"
#include "calendarsync/ZULSQLogging.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/foundation/DevicePath.h"
#include "platform/prefs/Preferences.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kDomain = "com.velbin.agendakitsync";

class ZULLogTest : public ::testing::Test {
protected:
    void SetUp() override { platform::setDeviceRoot(root_.path()); }
    void TearDown() override {
        platform::devinfo::resetAnswersForTesting();
        ZULLog::resetInternalDeviceForTesting();
        ZULLog::setObfuscate(false);
    }

    testsupport::TempDir root_{"zullog"};
};

TEST_F(ZULLogTest, ObfuscatePreferenceMatrix) {
    struct Case {
        const char* name;
        platform::Value preference; // null: absent
        bool internal;
        bool redacted;
    };
    // A boolean preference decides alone. With an absent or non-boolean one the device decides:
    // the value is redacted exactly when the device is not internal, so "perhaps" gives the same
    // results as no preference.
    const Case cases[] = {
        {"absent, internal", {}, true, false},
        {"absent, customer", {}, false, true},
        {"NO, internal", false, true, false},
        {"NO, customer", false, false, false},
        {"YES, internal", true, true, true},
        {"YES, customer", true, false, true},
        {"not a boolean, customer", "perhaps", false, true},
        {"not a boolean, internal", "perhaps", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::prefs::setAppValue("Obfuscate", c.preference, kDomain);
        ASSERT_TRUE(platform::prefs::appSynchronize(kDomain));
        // The answer must be in place before the facility is made, and the cached flag must be
        // dropped as well, or the first case's answer would hold for the whole loop.
        platform::devinfo::setAnswerForTesting("InternalBuild", c.internal);
        ZULLog::resetInternalDeviceForTesting();
        // The switch starts the other way, so each case shows the facility wrote it.
        ZULLog::setObfuscate(!c.redacted);
        auto facility = ZULLog::facilityWithSubsystem(kDomain, "daemon");
        ASSERT_TRUE(facility);
        EXPECT_EQ(ZULLog::obfuscate(), c.redacted);
        auto logged = *ZULObfuscate(std::optional<std::string>("Dentist"));
        // Compares two truths: the text comes back unchanged exactly when the case expects no
        // redaction.
        EXPECT_EQ(logged == "Dentist", !c.redacted) << logged;
    }
}

TEST_F(ZULLogTest, TheSecondInternalQuestionAlsoMakesTheDeviceInternal) {
    // Only this second question is answered here, so a true result cannot come from
    // "InternalBuild" having been set by the test.
    platform::devinfo::setAnswerForTesting(platform::devinfo::kDevinfoRoleInternalDeviceCheck, true);
    EXPECT_TRUE(ZULLog::isInternalDevice());
    // Asked once: a later answer changes nothing in this process.
    platform::devinfo::setAnswerForTesting(platform::devinfo::kDevinfoRoleInternalDeviceCheck, false);
    EXPECT_TRUE(ZULLog::isInternalDevice());
}

TEST_F(ZULLogTest, FacilityCarriesItsNamesAndAnSQLiteLogWithTheFacilitySettings) {
    auto facility = ZULLog::facilityWithSubsystem(kDomain, "ics");
    EXPECT_EQ(facility->ulog_facility().subsystem(), kDomain);
    EXPECT_EQ(facility->ulog_facility().category(), "ics");
    auto schema = facility->zulSqSchema();
    ASSERT_TRUE(schema);
    EXPECT_EQ(schema->trimAmount(), 30000u);
    EXPECT_EQ(schema->trimProbabilityDenominator(), 1000u);
    EXPECT_EQ(schema->level(), 4u);
    EXPECT_EQ(schema->instanceName(), "ZULSQLogging");

    // A log made on its own has smaller trim settings than the 30000 and 1000 that the facility
    // gives its own.
    ZULSQLogging plain;
    EXPECT_EQ(plain.trimAmount(), 1000u);
    EXPECT_EQ(plain.trimProbabilityDenominator(), 500u);
    // Not attached to a file: logging writes nothing and does not fail.
    plain.logLevel(5, "/src/a.cpp", 1, "f", 0.0, "%d", 1);
}

TEST(ZULTimeTest, MonotonicTicksAreNanoseconds) {
    // One second is 1,000,000,000 ticks, so 1,500,000,000 ticks give 1.5.
    EXPECT_DOUBLE_EQ(ZULMonoTimeToSeconds(0), 0.0);
    EXPECT_DOUBLE_EQ(ZULMonoTimeToSeconds(1'500'000'000), 1.5);
    EXPECT_STREQ(ZULDebugTransactionsNote(),
                 "Define ZUL_USE_DEBUG_TRANSACTIONS to enable debugging tube transactions.");
}

} // namespace
