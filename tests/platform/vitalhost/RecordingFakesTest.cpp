// The health daemon's recording fakes: numbered in construction order, arguments by identity,
// calls in order and flags as scripted; the query classes compare by identity.
#include "platform/vitalhost/RGAchievementManagerV2.h"
#include "platform/vitalhost/RGAlertSuppressionManager.h"
#include "platform/vitalhost/RGCoachingAlertNotifier.h"
#include "platform/vitalhost/RGCoachingManager.h"
#include "platform/vitalhost/RGDataLogger.h"
#include "platform/vitalhost/RGSedentaryTimer.h"
#include "platform/vitalhost/RGTrestaSettings.h"
#include "platform/vitalhost/RGWristelWristEventsManager.h"
#include "platform/vitalhost/VQActivityCacheManager.h"
#include "platform/vitalhost/VQActivityDemoDataStore.h"
#include "platform/vitalhost/VQRecordingLedger.h"
#include "platform/vitalhost/VQVitalhost.h"
#include "platform/vitalhost/VTCurrentActivityCacheObserverQuery.h"
#include "platform/vitalhost/VTCurrentActivityCacheQuery.h"

#include <gtest/gtest.h>

namespace {

using platform::Array;
using platform::Date;
using platform::Dictionary;
using platform::Value;

Value host(const char* role) {
    return Dictionary{{"host", role}};
}

// The ledger is the process's: each test reads what came after its start.
struct LedgerMark {
    size_t constructions = VQRecordingLedger::shared().constructions().size();
    size_t calls = VQRecordingLedger::shared().calls().size();
    Array newConstructions() const {
        auto all = VQRecordingLedger::shared().constructions();
        return Array(all.begin() + long(constructions), all.end());
    }
    Array newCalls() const {
        auto all = VQRecordingLedger::shared().calls();
        return Array(all.begin() + long(calls), all.end());
    }
};

TEST(RecordingFakesTest, ConstructionsAreNumberedWithTheirArgumentsByIdentity) {
    VQVitalhost daemon;
    const LedgerMark mark;
    auto profile = daemon.primaryProfile();
    auto settings = std::make_shared<RGTrestaSettings>(daemon);
    auto notifier = std::make_shared<RGCoachingAlertNotifier>();
    auto logger = std::make_shared<RGDataLogger>(profile, notifier, settings);
    DRNSOnWristMonitor monitor;
    auto wrist = std::make_shared<RGWristelWristEventsManager>(
        profile, daemon.backgroundTaskScheduler(), monitor);
    // A manager that came out nil is passed on as nil.
    auto timer = std::make_shared<RGSedentaryTimer>(profile, settings, nullptr, logger);
    auto achievements = std::make_shared<RGAchievementManagerV2>(profile, nullptr, settings);
    auto coaching = std::make_shared<RGCoachingManager>(
        std::vector<std::shared_ptr<VQRecordedObject>>{achievements, timer}, profile, notifier,
        profile->currentActivitySummaryHelper(), daemon.backgroundTaskScheduler(), wrist,
        achievements->achievementStore(), settings, logger);

    const int64_t first = settings->constructionNumber();
    auto n = [&](int64_t step) { return Value(Dictionary{{"object", first + step}}); };
    auto row = [&](int64_t step, const char* cls, Array arguments) {
        return Value(
            Dictionary{{"number", first + step}, {"class", cls}, {"arguments", arguments}});
    };
    const Array expected{
        row(0, "RGTrestaSettings", {host("vitalhost")}),
        row(1, "RGCoachingAlertNotifier", {}),
        row(2, "RGDataLogger", {host("profile"), n(1), n(0)}),
        row(3, "RGWristelWristEventsManager",
            {host("profile"), host("backgroundTaskScheduler"),
             Dictionary{{"onWristMonitor", true}}}),
        row(4, "RGSedentaryTimer", {host("profile"), n(0), Value(), n(2)}),
        row(5, "RGAchievementManagerV2", {host("profile"), Value(), n(0)}),
        row(6, "RGAchievementDataStore", {host("profile")}),
        row(7, "RGCoachingManager",
            {Array{n(5), n(4)}, host("profile"), n(1), host("currentActivitySummaryHelper"),
             host("backgroundTaskScheduler"), n(3), n(6), n(0), n(2)}),
    };
    EXPECT_EQ(mark.newConstructions(), expected);
    EXPECT_EQ(coaching->identity(), n(7));
}

TEST(RecordingFakesTest, CallsAreRecordedInOrderAndFlagsAnswerAsScripted) {
    VQVitalhost daemon;
    auto& ledger = VQRecordingLedger::shared();
    auto settings = std::make_shared<RGTrestaSettings>(daemon);
    auto cache = std::make_shared<VQActivityCacheManager>(daemon.primaryProfile());
    RGAlertSuppressionManager suppression;
    const LedgerMark mark;

    struct Case {
        const char* name;
        bool scripted;
    };
    for (const Case& c : {Case{"not scripted", false}, Case{"scripted true", true}}) {
        SCOPED_TRACE(c.name);
        ledger.setAnswer("RGTrestaSettings.daemonDidReceiveNotification:", c.scripted);
        ledger.setAnswer(
            "RGAlertSuppressionManager.fetchActivityAlertSuppressionStateWithCompletion:",
            c.scripted);
        ledger.setAnswer("VQActivityDemoDataStore.shouldShowActivityDemoData", c.scripted);
        EXPECT_EQ(settings->daemonDidReceiveNotification("n"), c.scripted);
        std::optional<bool> suppressed;
        suppression.fetchActivityAlertSuppressionStateWithCompletion(
            [&](bool s) { suppressed = s; });
        EXPECT_EQ(suppressed, c.scripted);
        EXPECT_EQ(VQActivityDemoDataStore::shouldShowActivityDemoData(), c.scripted);
    }

    int completions = 0;
    cache->setCurrentActivityCacheOverrideDate(Date(100), platform::JXTimeZone::GMT(),
                                               [&] { ++completions; });
    cache->setCurrentActivityCacheOverrideDate(std::nullopt, nullptr, nullptr);
    EXPECT_EQ(completions, 1);
    const Array calls = mark.newCalls();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[4],
              Value(Dictionary{{"receiver", cache->identity()},
                               {"selector", "setCurrentActivityCacheOverrideDate:timeZone:"
                                            "completion:"},
                               {"arguments", Array{Date(100), "GMT", true}}}));
    EXPECT_EQ(calls[5].asDictionary().at("arguments"), Value(Array{Value(), Value(), false}));
}

// A delegate that counts what the timer asked of it.
struct CountingAlertDelegate : RGSedentaryTimerAlertDelegate {
    void showSedentaryAlertOfType(int64_t type, Date timeout, int64_t, int64_t, bool,
                                  std::optional<std::string> experiment) override {
        shown.push_back({type, timeout, experiment});
    }
    void hideSedentaryActivityAlert() override { ++hidden; }
    struct Shown {
        int64_t type;
        Date timeout;
        std::optional<std::string> experiment;
    };
    std::vector<Shown> shown;
    int hidden = 0;
};

TEST(RecordingFakesTest, ATestAsksTheLivingSedentaryTimersDelegateOnly) {
    VQVitalhost daemon;
    auto& ledger = VQRecordingLedger::shared();
    CountingAlertDelegate delegate;
    {
        RGSedentaryTimer timer(daemon.primaryProfile(), nullptr, nullptr, nullptr);
        timer.setDelegate(&delegate);
        EXPECT_TRUE(ledger.requestSedentaryAlert(Dictionary{
            {"alertType", int64_t(4)}, {"timeout", Date(60)}, {"experimentInstance", "x"}}));
        // Missing or mistyped arguments are the defaults.
        EXPECT_TRUE(ledger.requestSedentaryAlert(Dictionary{{"alertType", "four"}}));
        EXPECT_TRUE(ledger.requestSedentaryAlert(Dictionary{{"hide", true}}));
    }
    ASSERT_EQ(delegate.shown.size(), 2u);
    EXPECT_EQ(delegate.shown[0].type, 4);
    EXPECT_EQ(delegate.shown[0].timeout, Date(60));
    EXPECT_EQ(delegate.shown[0].experiment, std::optional<std::string>("x"));
    EXPECT_EQ(delegate.shown[1].type, 0);
    EXPECT_EQ(delegate.shown[1].experiment, std::nullopt);
    EXPECT_EQ(delegate.hidden, 1);
    // Its timer gone, the delegate is never reached.
    EXPECT_FALSE(ledger.requestSedentaryAlert(Dictionary{{"hide", true}}));
    EXPECT_EQ(delegate.hidden, 1);
}

TEST(RecordingFakesTest, TheActivityCacheQueryIsItsOwnClassAndItsSubclassOnlyAKindOfIt) {
    const auto& query = VTCurrentActivityCacheQuery::queryClass();
    const auto& sub = VTCurrentActivityCacheObserverQuery::queryClass();
    EXPECT_EQ(&query, &VTCurrentActivityCacheQuery::queryClass());
    EXPECT_NE(&sub, &query);
    EXPECT_TRUE(sub.isSubclassOfClass(query));
    EXPECT_FALSE(query.isSubclassOfClass(sub));
}

} // namespace
