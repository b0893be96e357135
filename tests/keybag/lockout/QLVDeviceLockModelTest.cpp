#include "keybag/lockout/QLVDeviceLockModel.h"

#include "keybag/lockout/LVLockoutJournal.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>

using lockvaultd::LVLockoutJournal;
using lockvaultd::QLVDeviceLockModelEducationalMode;
using platform::Dictionary;
using platform::Value;

namespace {

// 2026-12-27 12:00:00 UTC.
constexpr int64_t kWallUnixSeconds = 1798372800;

class QLVDeviceLockModelTest : public ::testing::Test {
protected:
    QLVDeviceLockModelTest() {
        clock_->setWallNow(
            std::chrono::system_clock::time_point(std::chrono::seconds(kWallUnixSeconds)));
    }

    std::unique_ptr<QLVDeviceLockModelEducationalMode> model(uint32_t uid = 501) {
        return std::make_unique<QLVDeviceLockModelEducationalMode>(path(), uid);
    }
    std::string path() const { return dir_.file("LockoutState.plist"); }
    Dictionary journal() const {
        auto value = platform::readPropertyListFile(path());
        return value && value->isDictionary() ? value->asDictionary() : Dictionary();
    }
    static void fail(QLVDeviceLockModelEducationalMode& m) {
        m.notePasscodeEntryBegan();
        m.notePasscodeUnlockFailed();
    }
    static double timeLeft(const QLVDeviceLockModelEducationalMode& m) {
        return m.lockStateInfo().at(lockvaultd::kQLVTimeUntilUnblocked).asDouble();
    }
    void advance(double seconds) {
        clock_->advance(std::chrono::duration_cast<platform::Clock::Duration>(
            std::chrono::duration<double>(seconds)));
    }
    static double nowSinceReference() {
        return double(kWallUnixSeconds) - platform::Date::kUnixToReferenceOffset;
    }

    testsupport::TempDir dir_{"lockout"};
    std::unique_ptr<platform::ManualClock> clock_ = platform::Clock::installManual();
};

TEST_F(QLVDeviceLockModelTest, ScheduleOfFailures) {
    struct Case {
        uint32_t failures;
        double blockLeft; // one second passes before each attempt
        bool wipe;
    };
    const Case cases[] = {
        {1, 0, false},    {2, 0, false},    {3, 0, false},    {4, 0, false},
        {5, 0, false},    {6, 60, false},   {7, 300, false},  {8, 900, false},
        {9, 3600, false}, {10, 3599, true}, {11, 3598, true},
    };
    auto m = model();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failures);
        advance(1);
        fail(*m);
        EXPECT_EQ(m->failedPasscodeAttempts(), c.failures);
        EXPECT_DOUBLE_EQ(timeLeft(*m), c.blockLeft);
        EXPECT_EQ(m->isTemporarilyBlocked(), c.blockLeft > 0);
        EXPECT_EQ(m->isWipePending(), c.wipe);
        EXPECT_FALSE(m->isPermanentlyBlocked());
    }
}

TEST_F(QLVDeviceLockModelTest, JournalHoldsTheChargeInReferenceDateSeconds) {
    auto m = model();
    for (int i = 0; i < 5; ++i)
        fail(*m);
    m->notePasscodeEntryBegan(); // the outcome is not known yet
    Dictionary file = journal();
    const Value& entry = file.at("501");
    EXPECT_EQ(entry.find(lockvaultd::kQLVDeviceLockFailedAttempts)->asUInt(), 6u);
    const Value* until = entry.find(lockvaultd::kQLVDeviceLockBlockTime);
    ASSERT_NE(until, nullptr);
    ASSERT_TRUE(until->isDouble());
    EXPECT_DOUBLE_EQ(until->asDouble(), nowSinceReference() + 60);
    EXPECT_DOUBLE_EQ(m->timeUntilUnblockedSinceReferenceDate(), nowSinceReference() + 60);

    advance(30);
    EXPECT_DOUBLE_EQ(timeLeft(*m), 30);
    advance(31);
    EXPECT_FALSE(m->isTemporarilyBlocked());
    EXPECT_DOUBLE_EQ(timeLeft(*m), 0);
}

TEST_F(QLVDeviceLockModelTest, EntryBeganTwiceChargesOnce) {
    auto m = model();
    m->notePasscodeEntryBegan();
    m->notePasscodeEntryBegan();
    m->notePasscodeUnlockFailed();
    EXPECT_EQ(m->failedPasscodeAttempts(), 1u);
    // Settled: the next entry is charged again.
    m->notePasscodeEntryBegan();
    EXPECT_EQ(m->failedPasscodeAttempts(), 2u);
}

TEST_F(QLVDeviceLockModelTest, RollbackRestoresTheBlockButKeepsTheCount) {
    auto m = model();
    for (int i = 0; i < 5; ++i)
        fail(*m);
    m->notePasscodeEntryBegan();
    ASSERT_TRUE(m->isTemporarilyBlocked());
    m->notePasscodeEntryCancelled();
    EXPECT_FALSE(m->isTemporarilyBlocked());
    EXPECT_EQ(m->failedPasscodeAttempts(), 6u);
    EXPECT_EQ(journal().at("501").find(lockvaultd::kQLVDeviceLockFailedAttempts)->asUInt(), 6u);
    // Nothing outstanding any more: a second cancel changes nothing.
    m->notePasscodeEntryCancelled();
    EXPECT_EQ(m->failedPasscodeAttempts(), 6u);
}

TEST_F(QLVDeviceLockModelTest, SuccessClearsTheEntry) {
    auto m = model();
    for (int i = 0; i < 10; ++i)
        fail(*m);
    ASSERT_TRUE(m->isWipePending());
    m->notePasscodeEntryBegan();
    m->notePasscodeUnlockSucceeded();
    EXPECT_EQ(m->failedPasscodeAttempts(), 0u);
    EXPECT_FALSE(m->isTemporarilyBlocked());
    EXPECT_FALSE(m->isWipePending());
    EXPECT_TRUE(journal().at("501").asDictionary().empty());
}

TEST_F(QLVDeviceLockModelTest, RestartKeepsTheCountAndAnOutstandingCharge) {
    {
        auto m = model();
        fail(*m);
        fail(*m);
        m->notePasscodeEntryBegan(); // the process ends before the outcome
    }
    auto again = model();
    EXPECT_EQ(again->failedPasscodeAttempts(), 3u);
    // The new process has no charge outstanding: an entry begin charges.
    again->notePasscodeEntryBegan();
    EXPECT_EQ(again->failedPasscodeAttempts(), 4u);
}

TEST_F(QLVDeviceLockModelTest, UsersWritingInTurnKeepBothEntries) {
    {
        auto first = model(501);
        auto second = model(502);
        for (int i = 0; i < 3; ++i) {
            fail(*first);
            fail(*second);
        }
        fail(*second);
    }
    Dictionary file = journal();
    EXPECT_EQ(file.at("501").find(lockvaultd::kQLVDeviceLockFailedAttempts)->asUInt(), 3u);
    EXPECT_EQ(file.at("502").find(lockvaultd::kQLVDeviceLockFailedAttempts)->asUInt(), 4u);
    EXPECT_EQ(model(501)->failedPasscodeAttempts(), 3u);
    EXPECT_EQ(model(502)->failedPasscodeAttempts(), 4u);
}

TEST_F(QLVDeviceLockModelTest, UnexpectedJournalContentsReadAsAbsent) {
    struct Case {
        const char* name;
        std::string contents;
        uint32_t failures;
        bool blocked;
    };
    auto plist = [](const Value& v) {
        auto bytes = platform::writeXmlPropertyList(v);
        return std::string(bytes->begin(), bytes->end());
    };
    const double later = nowSinceReference() + 100;
    const Case cases[] = {
        {"block time as a string",
         plist(Dictionary{{"501", Dictionary{{lockvaultd::kQLVDeviceLockBlockTime, "soon"},
                                             {lockvaultd::kQLVDeviceLockFailedAttempts, 7}}}}),
         7, false},
        {"count as a string",
         plist(Dictionary{{"501", Dictionary{{lockvaultd::kQLVDeviceLockFailedAttempts, "7"},
                                             {lockvaultd::kQLVDeviceLockBlockTime, later}}}}),
         0, true},
        {"entry not a dictionary", plist(Dictionary{{"501", 7}}), 0, false},
        {"journal not a dictionary", plist(platform::Array{1, 2}), 0, false},
        {"not a property list", "garbage", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(platform::writeFileAtomically(path(), c.contents).ok());
        auto m = model();
        EXPECT_EQ(m->failedPasscodeAttempts(), c.failures);
        EXPECT_EQ(m->isTemporarilyBlocked(), c.blocked);
        EXPECT_FALSE(m->isWipePending());
    }
}

TEST(LVLockoutJournalTest, WriteFailureIsReportedAndKeptInMemory) {
    testsupport::TempDir dir("lockout");
    LVLockoutJournal journal(dir.file("missing/LockoutState.plist"));
    EXPECT_FALSE(
        journal.setValue("501", lockvaultd::kQLVDeviceLockFailedAttempts, Value(uint64_t(1))));
    EXPECT_EQ(journal.entry("501").at(lockvaultd::kQLVDeviceLockFailedAttempts).asUInt(), 1u);
}

} // namespace
