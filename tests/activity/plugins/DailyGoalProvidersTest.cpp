// The progress and completion subsections under the real section object and engine, with a
// scripted fitness model and the coaching library's scripted answers: the goal types they
// show, what they pass to the texts, their timeouts, statistics and UI triggers.
#include "activity/plugins/RGDailyGoalCompletionSubsectionDataProvider.h"
#include "activity/plugins/RGDailyGoalProgressSubsectionDataProvider.h"
#include "activity/plugins/RGRingfeed.h"
#include "platform/bulletin/PWBulletinHost.h"
#include "platform/coaching/RGCoachingConstants.h"
#include "platform/coaching/RGCoachingService.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/foundation/JXCalendar.h"
#include "platform/homescreen/DRNSUITriggerRegistration.h"
#include "platform/log/LogSink.h"
#include "platform/prefs/UserDefaults.h"
#include "platform/stats/TYClient.h"
#include "tests/activity/plugins/ScriptedDailyGoalModel.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using namespace ringfeed;
using namespace platform;
using platform::bulletin::PWBulletinHost;
using ringfeedtest::ScriptedDailyGoalModel;

// The timeout hook, reachable from the test.
template <class Provider> class Exposed : public Provider {
public:
    using Provider::getBulletinExpirationInterval;
    using Provider::Provider;
    // Waits until the queue has run what was queued before.
    void flush() {
        this->bulletinsWithRequestParameters(platform::bulletin::PWBulletinRequestParameters(2),
                                             {});
    }
};
using Progress = Exposed<RGDailyGoalProgressSubsectionDataProvider>;
using Completion = Exposed<RGDailyGoalCompletionSubsectionDataProvider>;

// Goals are fixed at 400 kcal, 30 minutes and 12 hours, so the arguments alone decide which rings
// are closed: summary(400, 10) closes move and leaves exercise at 10 of 30 and stand at 1 of 12.
// The index tells one day's summary from another's.
VTActivitySummary summary(double kcal, double minutes, double hours = 1, int64_t index = 9000) {
    VTActivitySummary s;
    s.setActiveEnergyBurned(VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), kcal));
    s.setActiveEnergyBurnedGoal(VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), 400));
    s.setVelbinExerciseTime(VTQuantity::quantityWithUnit(VTUnit::minuteUnit(), minutes));
    s.setVelbinExerciseTimeGoal(VTQuantity::quantityWithUnit(VTUnit::minuteUnit(), 30));
    s.setVelbinStandHours(VTQuantity::quantityWithUnit(VTUnit::countUnit(), hours));
    s.setVelbinStandHoursGoal(VTQuantity::quantityWithUnit(VTUnit::countUnit(), 12));
    s._setActivitySummaryIndex(index);
    return s;
}

// Both providers share one scripted model and one settable clock. The test keeps its own pointers
// to the providers the feed uses, so it can call them directly as well as through the registered
// triggers.
class DailyGoalProvidersTest : public ::testing::Test {
protected:
    // The device root is set before the providers and the feed are built, so whatever they read
    // under it while being created comes from this fixture's fresh directory.
    DailyGoalProvidersTest() {
        EXPECT_TRUE(createFreshDeviceRoot(root_).ok());
        setDeviceRoot(root_);
        auto model = model_;
        // The clock reads now_ at each call, so a test can move the time after the providers have
        // been built.
        auto clock = [this] { return now_; };
        progress_ = std::make_shared<Progress>([model] { return model; }, clock);
        completion_ = std::make_shared<Completion>([model] { return model; }, clock);
        // The feed's factories hand back these existing objects instead of making new ones;
        // otherwise the tests would be scripting providers the feed does not use.
        auto p = progress_;
        auto c = completion_;
        feed_ = RGRingfeed::create(
            clock, {{"RGDailyGoalProgressSubsectionDataProvider", 4,
                     kRGDailyGoalProgressSubsectionIdentifier,
                     kRGDailyGoalProgressCoachingManagerIdentifier, [p] { return p; }},
                    {"RGDailyGoalCompletionSubsectionDataProvider", 3,
                     kRGDailyGoalCompletionSubsectionIdentifier,
                     kRGDailyGoalCompletionCoachingManagerIdentifier, [c] { return c; }}});
        // The coaching service is shared by the whole process, so answers set by an earlier test
        // are cleared here.
        RGCoachingService::shared().setFixtures({});
    }
    // Queued work can still call the clock, which reads now_ through this fixture. Both queues are
    // drained while the members are still alive.
    ~DailyGoalProvidersTest() override {
        progress_->flush();
        completion_->flush();
    }

    // The lower text of the bulletin `provider` shows for the request, once the summary came.
    std::string lowerText(RGAbstractDailyGoalSubsectionDataProvider& provider, Array goalTypes,
                          const VTActivitySummary& s, Dictionary userInfo = {}) {
        // Goal types passed in userInfo under this key are overwritten by the goalTypes argument.
        userInfo[kRGCoachingAlertRequestGoalTypesUserInfoKey] = goalTypes;
        provider.showCoachingAlertRequest(
            RGCoachingAlertRequest("RGTestCoachingManager", Uuid::random(), std::move(userInfo)));
        // The result is ignored here and in the next such call: asking for bulletins waits for the
        // provider's queue. The request must have reached the model before the summary is
        // delivered, and the summary must have been handled before the graphs are answered.
        provider.bulletinsWithRequestParameters(bulletin::PWBulletinRequestParameters(2), {});
        model_->deliver(s);
        provider.bulletinsWithRequestParameters(bulletin::PWBulletinRequestParameters(2), {});
        model_->answerGraphs(Array{});
        auto shown =
            provider.bulletinsWithRequestParameters(bulletin::PWBulletinRequestParameters(2), {});
        // No bulletin and a bulletin without text give different markers, so a failed comparison
        // tells which happened. Passed on to field(), both come out as "(absent)".
        if (shown.empty())
            return "(none)";
        const Value* text = shown[0].contextValue(kRGCoachingAlertRequestLowerTextUserInfoKey);
        return text ? text->asString() : "(no text)";
    }
    // Picks one value out of a text made of space-separated name=value pairs. The name must follow
    // a space, so "goals" is not found at the end of a longer name, and a pair at the very start
    // of the text is not found either.
    static std::string field(const std::string& text, const std::string& name) {
        const auto at = text.find(" " + name + "=");
        if (at == std::string::npos)
            return "(absent)";
        // The 2 skips the leading space and the equals sign. For " goals=1,2 walk=0" and "goals",
        // at is 0 and start is 7, where "1,2" begins.
        const auto start = at + name.size() + 2;
        // For the last pair find() gives npos; the count is then far larger than what is left, and
        // substr stops at the end of the text.
        return text.substr(start, text.find(' ', start) - start);
    }

    // Declared before root_, whose initializer calls it, since members are initialized in the
    // order of declaration.
    testsupport::TempDir dir_{"daily-goal-providers"};
    std::string root_ = dir_.file("root");
    Date now_{800000000};
    std::shared_ptr<ScriptedDailyGoalModel> model_ = std::make_shared<ScriptedDailyGoalModel>();
    std::shared_ptr<Progress> progress_;
    std::shared_ptr<Completion> completion_;
    std::shared_ptr<RGRingfeed> feed_;
};

TEST_F(DailyGoalProvidersTest, ProgressShowsAllRingsForFourAndAsksTheRecommenderForNone) {
    // The scripted recommendation is stand, type 3, which none of the cases requests by itself, so
    // a shown "3" must come from the recommender.
    RGCoachingService::shared().setFixtures({{"recommendedGoalType", int64_t(3)}});
    struct Case {
        const char* name;
        Array requested;
        const char* shown;
    };
    // Type 4 expands to all three rings. An empty list, or one that starts with 0, gives way to
    // the recommendation, and the 1 after the 0 is dropped. Other lists keep their order, so 2,1
    // is not sorted.
    for (const Case& c : {Case{"all", {int64_t(4)}, "1,2,3"}, Case{"none", {}, "3"},
                          Case{"zero first", {int64_t(0), int64_t(1)}, "3"},
                          Case{"as asked", {int64_t(2), int64_t(1)}, "2,1"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(field(lowerText(*progress_, c.requested, summary(100, 10)), "goals"), c.shown);
    }
}

TEST_F(DailyGoalProvidersTest, ProgressPassesTheWalkAndHowFarBehindATypicalDay) {
    std::vector<std::string> logged;
    std::mutex mutex;
    // The sink holds references to the two locals above and may be called from a provider's queue,
    // hence the lock.
    log::setTestSink([&](const log::LogLine& line) {
        std::lock_guard lock(mutex);
        logged.push_back(line.message);
    });
    RGCoachingService::shared().setFixtures(
        {{"shouldSuggestWalk", true}, {"briskWalkSecondsToCompleteMoveGoal", 720.0}});
    // Exercise lacks 30 - 10 = 20 minutes, and move needs 720 s / 60 = 12 minutes of walking. With
    // both requested the longer walk, 20, is passed; with one requested, its own figure is.
    const Array moveAndExercise{int64_t(1), int64_t(2)};
    EXPECT_EQ(field(lowerText(*progress_, moveAndExercise, summary(100, 10)), "walk"), "20");
    EXPECT_EQ(field(lowerText(*progress_, Array{int64_t(2)}, summary(100, 10)), "walk"), "20");
    EXPECT_EQ(field(lowerText(*progress_, Array{int64_t(1)}, summary(100, 10)), "walk"), "12");
    // With exercise full at 30 of 30 the walk for the pair becomes 0, though the move answer is
    // still 720 seconds.
    EXPECT_EQ(field(lowerText(*progress_, moveAndExercise, summary(100, 30)), "walk"), "0");
    // The sink is taken away before the vector is searched without the lock, and before the locals
    // it refers to go out of scope.
    log::setTestSink({});
    EXPECT_NE(std::find(logged.begin(), logged.end(),
                        "Either move or exercise walk suggestion exceeded the maximum allowed "
                        "value, not going to show walk suggestion."),
              logged.end());

    const Array moveAndStand{int64_t(1), int64_t(3)};
    // With a typical value given, the gap is measured against it: 250.4 - 100 = 150.4, shown as
    // 151, so a fraction is not rounded down.
    EXPECT_EQ(
        field(lowerText(*progress_, moveAndStand, summary(100, 10),
                        {{kRGCoachingAlertRequestMorningUpdateAverageValueAtThisPointUserInfoKey,
                          250.4}}),
              "remaining"),
        "151");
    // Without a typical value the gap is measured against the move goal itself: 400 - 100 = 300.
    EXPECT_EQ(field(lowerText(*progress_, moveAndStand, summary(100, 10)), "remaining"), "300");
}

TEST_F(DailyGoalProvidersTest, ProgressTimesOutAsTheDefaultSays) {
    auto defaults = prefs::UserDefaults::standardUserDefaults();
    struct Case {
        Value stored;
        double interval, leeway;
    };
    // Integer and floating numbers are both accepted. A missing value, zero, a number as tiny as
    // 1e-17 and a string, even "600", fall back to 1800 seconds. The leeway is a thirtieth of the
    // interval: 1800 / 30 = 60 and 600 / 30 = 20.
    for (const Case& c : {Case{Value(), 1800, 60}, Case{Value(0.0), 1800, 60},
                          Case{Value(int64_t(600)), 600, 20}, Case{Value(600.0), 600, 20},
                          Case{Value(1e-17), 1800, 60}, Case{Value("600"), 1800, 60}}) {
        SCOPED_TRACE(c.stored.description());
        if (c.stored.isNull())
            defaults.removeObjectForKey("RGProgressTimeoutInterval");
        else
            defaults.setObject(c.stored, "RGProgressTimeoutInterval");
        // Starting from -1, an output the hook leaves unset cannot pass for an expected value.
        double interval = -1, leeway = -1;
        std::string service;
        EXPECT_TRUE(progress_->getBulletinExpirationInterval(interval, leeway, service));
        EXPECT_EQ(interval, c.interval);
        EXPECT_EQ(leeway, c.leeway);
        EXPECT_EQ(service, kRGDailyGoalProgressCoachingManagerIdentifier);
    }
}

TEST_F(DailyGoalProvidersTest, TheFirstProgressBulletinOfADayIsCountedOnce) {
    const char* key = "com.velbin.ringlore.alert.FirstGoalProgressOfDay";
    const Array moveAndStand{int64_t(1), int64_t(3)};
    lowerText(*progress_, moveAndStand, summary(100, 10, 1, 9000));
    // The exact amount is not fixed by the test, only that it is not zero; the next day's count is
    // compared with it.
    const int64_t first = TYClientCopyValueForScalarKey(key);
    EXPECT_NE(first, 0);
    // Reset to zero, so a second count for the same day would show up as a nonzero value.
    TYClientSetValueForScalarKey(key, 0);
    // More energy but the same index 9000: the day is recognized by the summary's index, not by
    // its contents.
    lowerText(*progress_, moveAndStand, summary(120, 10, 1, 9000));
    EXPECT_EQ(TYClientCopyValueForScalarKey(key), 0) << "the same day again";
    lowerText(*progress_, moveAndStand, summary(100, 10, 1, 9001));
    EXPECT_EQ(TYClientCopyValueForScalarKey(key), first) << "the next day";
}

// A ring counts as closed when its goal is reached exactly, as with 400 of 400, and requested
// rings that are still open are left out of the text.
TEST_F(DailyGoalProvidersTest, CompletionShowsTheClosedRingsAndWhetherOneWasExceeded) {
    const Array all{int64_t(1), int64_t(2), int64_t(3)};
    const std::string onlyMove = lowerText(*completion_, all, summary(400, 10));
    EXPECT_EQ(field(onlyMove, "goals"), "1");
    EXPECT_EQ(field(onlyMove, "exceeded"), "0");
    // Slightly over is not yet exceeded: 404 / 400 is 1% above the goal and gives 0, while 408 /
    // 400 is 2% above and gives 1.
    EXPECT_EQ(field(lowerText(*completion_, all, summary(404, 10)), "exceeded"), "0");
    EXPECT_EQ(field(lowerText(*completion_, all, summary(408, 10)), "exceeded"), "1");
    // Unlike in the progress provider, type 4 does not expand to all rings here: nothing is shown
    // even though all three are closed.
    EXPECT_EQ(lowerText(*completion_, Array{int64_t(4)}, summary(800, 60, 12)), "(none)");

    // When the localizer gives no text, no bulletin is made, even for a ring that is closed.
    RGCoachingService::shared().setFixtures({{"localizerAnswersNil", true}});
    EXPECT_EQ(lowerText(*completion_, all, summary(400, 10)), "(none)");
}

TEST_F(DailyGoalProvidersTest, CompletionLivesUntilTheEndOfTheDay) {
    // From 22:00 to midnight there are 2 hours, or 7200 seconds, and the leeway is again a
    // thirtieth: 240.
    now_ = *JXCalendar::currentCalendar()->dateBySettingHour(22, 0, 0, Date(800000000));
    double interval = 0, leeway = 0;
    std::string service;
    EXPECT_TRUE(completion_->getBulletinExpirationInterval(interval, leeway, service));
    EXPECT_EQ(interval, 7200);
    EXPECT_EQ(leeway, 240);
    EXPECT_EQ(service, kRGDailyGoalCompletionCoachingManagerIdentifier);
}

TEST_F(DailyGoalProvidersTest, TriggersAnswerTheirNamesAndTypes) {
    auto& registration = DRNSUITriggerRegistration::sharedInstance();
    struct Case {
        const char* trigger;
        Dictionary parameters;
        bool ok;
        std::optional<std::string> message;
    };
    // An unreadable goal type still counts as success, but the answer carries a message.
    const Case cases[] = {
        {"com.velbin.Ringlore.Trigger.AlmostThere", {}, true, std::nullopt},
        {"com.velbin.Ringlore.Trigger.MorningUpdate", {{"junk", int64_t(1)}}, true, std::nullopt},
        {"com.velbin.Ringlore.Trigger.DailyGoalCompletion",
         {{"goals", int64_t(2)}},
         true,
         std::nullopt},
        {"com.velbin.Ringlore.Trigger.DailyGoalCompletion",
         {{"goalTypes", "bogus"}},
         true,
         "Invalid or unspecified daily goal type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        // Both start empty and no queue is run before the checks, so the answer must have come by
        // the time requestUITrigger returns.
        std::optional<bool> ok;
        std::optional<std::string> message;
        registration.requestUITrigger(c.trigger, c.parameters, "test",
                                      [&](bool done, std::optional<std::string> why) {
                                          ok = done;
                                          message = why;
                                      });
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(message, c.message);
    }
    // Straight to each provider: another provider's name.
    std::optional<std::string> why;
    progress_->requestUITriggerWithRegistration(
        registration, "com.velbin.Ringlore.Trigger.DailyGoalCompletion", {}, "test",
        [&](bool done, std::optional<std::string> m) {
            EXPECT_FALSE(done);
            why = m;
        });
    EXPECT_EQ(why, "Unsupported trigger name");
    // The completion provider refuses without a message. Since why still holds the progress
    // provider's text, finding it empty afterwards also proves that this callback ran.
    completion_->requestUITriggerWithRegistration(
        registration, "com.velbin.Ringlore.Trigger.MorningUpdate", {}, "test",
        [&](bool done, std::optional<std::string> m) {
            EXPECT_FALSE(done);
            why = m;
        });
    EXPECT_EQ(why, std::nullopt);

    // "bogus" shows all three rings once their summary comes.
    completion_->flush();
    // Move 400, exercise 30 and stand 12 reach all three goals exactly. The last completion
    // trigger above is the one this summary answers.
    model_->deliver(summary(400, 30, 12));
    auto shown =
        completion_->bulletinsWithRequestParameters(bulletin::PWBulletinRequestParameters(2), {});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(field(shown[0].contextValue(kRGCoachingAlertRequestLowerTextUserInfoKey)->asString(),
                    "goals"),
              "1,2,3");
}

} // namespace
