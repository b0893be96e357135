// The first-peekcard subsection under the real section object and this process's bulletin host:
// which bulletins each type makes, how one request's bulletins share its record identifier, the
// weekly-summary notification and triggers, and the timeout at the start of tomorrow.
#include "activity/plugins/RGFirstPeekcardSubsectionDataProvider.h"
#include "activity/plugins/RGRingfeed.h"
#include "platform/bulletin/PWBulletinHost.h"
#include "platform/coaching/RGCoachingConstants.h"
#include "platform/coaching/RGCoachingService.h"
#include "platform/coaching/RGKeyedArchive.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/foundation/JXCalendar.h"
#include "platform/homescreen/DRNPITimerTimeline.h"
#include "platform/homescreen/DRNSUITriggerRegistration.h"
#include "platform/log/LogSink.h"
#include "platform/log/Logger.h"
#include "platform/notify/Notify.h"
#include "platform/prefs/UserDefaults.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <mutex>

namespace {

using namespace ringfeed;
using namespace platform;
using platform::bulletin::PWBulletinHost;
using platform::bulletin::PWBulletinRequest;

// Only the goals are set, no achieved amounts, so any amounts found in a summary made from this
// one were put there by the provider.
VTActivitySummary goals() {
    VTActivitySummary s;
    s.setActiveEnergyBurnedGoal(VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), 400));
    s.setVelbinExerciseTimeGoal(VTQuantity::quantityWithUnit(VTUnit::minuteUnit(), 30));
    s.setVelbinStandHoursGoal(VTQuantity::quantityWithUnit(VTUnit::countUnit(), 12));
    return s;
}

// Every kind of data a first-peekcard request may carry.
Dictionary everything(int64_t type) {
    // The data is the same for all types, so the type number alone decides what is made. The
    // weekly figures, 410 and 450, differ from the demo goal of 300, which keeps the two sources
    // apart.
    return {
        {kRGCoachingAlertRequestFirstPeekcardTypeUserInfoKey, type},
        {kRGCoachingAlertRequestWeeklySummaryInfoUserInfoKey,
         Dictionary{{"MostRecentGoal", 410.0}}},
        {kRGCoachingAlertRequestWeeklySummaryRecommendedGoalUserInfoKey, 450.0},
        {kRGCoachingAlertRequestAchievementUserInfoKey,
         _VTAchievement::achievementWithDefinitionIdentifier("Streak", Date(1), 7, 0).dictionary()},
        {kRGCoachingAlertRequestActivitySummaryDataUserInfoKey,
         RGKeyedArchive::archiveActivitySummary(goals())},
        {kRGCoachingAlertRequestGoalTypesUserInfoKey, Array{int64_t(1)}},
        {kRGCoachingAlertRequestFirstPeekcardWorkoutUserInfoKey, Data{1, 2, 3}}};
}

// The provider, its feed and its clock are new for each test, but the bulletin host and the
// coaching service belong to the process. What those two recorded is therefore counted from where
// it stood when the fixture began.
class FirstPeekcardProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(createFreshDeviceRoot(root_).ok());
        setDeviceRoot(root_);
        // logged() compares whole messages, some with a record identifier in them, so debug lines
        // and private values are turned on before the provider can log anything.
        log::Logger::setDebugEnabled(true);
        log::Logger::setShowPrivate(true);
        log::setTestSink([this](const log::LogLine& line) {
            std::lock_guard lock(logMutex_);
            logged_.push_back(line.message);
        });
        auto clock = [this] { return now_; };
        provider_ = RGFirstPeekcardSubsectionDataProvider::create(clock);
        // The feed's factory returns this same provider, so bulletins cleared through feed_ are
        // those shown through provider_.
        auto p = provider_;
        feed_ = RGRingfeed::create(
            clock,
            {{"RGFirstPeekcardSubsectionDataProvider", 5, kRGFirstPeekcardSubsectionIdentifier,
              kRGFirstPeekcardCoachingManagerIdentifier, [p] { return p; }}});
        // Earlier tests in the same process may have left calls and responses behind; calls() and
        // responses() skip that many.
        callsBefore_ = PWBulletinHost::shared().recordedCalls().size();
        responsesBefore_ = RGCoachingService::shared().responses().size();
    }
    // The sink writes to members of this fixture, so it must be gone before they are destroyed.
    void TearDown() override { log::setTestSink({}); }

    // Every request gets a fresh random identifier, which its bulletins carry as their record
    // identifier and by which its response is later found.
    RGCoachingAlertRequest request(Dictionary userInfo) {
        return RGCoachingAlertRequest(kRGFirstPeekcardCoachingManagerIdentifier, Uuid::random(),
                                      std::move(userInfo));
    }
    // Asking for the bulletins straight after the request also waits for the provider to handle
    // it, so the result already belongs to this request.
    std::vector<PWBulletinRequest> show(const RGCoachingAlertRequest& r) {
        provider_->showCoachingAlertRequest(r);
        return shown();
    }
    std::vector<PWBulletinRequest> shown() {
        return provider_->bulletinsWithRequestParameters(bulletin::PWBulletinRequestParameters(2),
                                                         std::nullopt);
    }
    // The type value is dereferenced without a check: a bulletin passed here must carry one.
    static std::vector<int64_t> types(const std::vector<PWBulletinRequest>& bulletins) {
        std::vector<int64_t> out;
        for (const auto& b : bulletins)
            out.push_back(
                b.contextValue(kRGCoachingAlertRequestFirstPeekcardTypeUserInfoKey)->asInt());
        return out;
    }
    // The host's calls since the fixture began: "add <recordID>" or "withdraw <recordID>".
    std::vector<std::string> calls() {
        std::vector<std::string> out;
        const Array all = PWBulletinHost::shared().recordedCalls();
        // The two kinds of call keep the identifier in different places: a withdrawal has it at
        // the top level, an addition inside its request.
        for (size_t i = callsBefore_; i < all.size(); ++i) {
            const Dictionary& c = all[i].asDictionary();
            const std::string call = c.at("call").asString();
            out.push_back(call + " " +
                          (call == "withdraw"
                               ? c.at("recordID").asString()
                               : c.at("request").asDictionary().at("recordID").asString()));
        }
        return out;
    }
    // The responses returned since the fixture began, once `n` have come and the main queue
    // has run what it held.
    Array responses(size_t n) {
        // The wait ends at n or more, and the main queue is then drained, so a response too many
        // is seen as well. That is what lets a test read a size of 1 as "exactly once". With n = 0
        // there is no wait, just the drain.
        EXPECT_TRUE(dispatch::runMainUntil(
            [&] { return RGCoachingService::shared().responses().size() >= responsesBefore_ + n; },
            Clock::now() + std::chrono::seconds(20)));
        drainMain();
        const Array all = RGCoachingService::shared().responses();
        // The start is capped at the list's size, so if fewer responses exist than at the
        // beginning the result is empty rather than a range past the end.
        return Array(all.begin() + std::min(all.size(), responsesBefore_), all.end());
    }
    // Blocks on the main queue run in the order they were queued, so once this one has run, those
    // queued before it have too.
    void drainMain() {
        bool reached = false;
        dispatch::mainQueue()->async([&reached] { reached = true; });
        dispatch::runMainUntil([&reached] { return reached; },
                               Clock::now() + std::chrono::seconds(20));
    }
    bool logged(const std::string& message) {
        // Lines may be logged from another thread than the test's, so the list is read under the
        // same lock the sink takes.
        std::lock_guard lock(logMutex_);
        return std::find(logged_.begin(), logged_.end(), message) != logged_.end();
    }

    testsupport::TempDir dir_{"first-peekcard"};
    std::string root_ = dir_.file("root");
    std::mutex logMutex_;
    std::vector<std::string> logged_;
    // Seven in the morning, local time, of the day that holds the given date. This leaves 24 - 7 =
    // 17 hours to midnight, the figure the timeout tests advance by.
    Date now_{
        JXCalendar::currentCalendar()->startOfDayForDate(Date(800000000)).secondsSinceReference() +
        7 * 3600};
    std::shared_ptr<RGFirstPeekcardSubsectionDataProvider> provider_;
    std::shared_ptr<RGRingfeed> feed_;
    size_t callsBefore_ = 0;
    size_t responsesBefore_ = 0;
};

TEST_F(FirstPeekcardProviderTest, EachTypeMakesItsBulletinsFromTheRequestsData) {
    struct Case {
        int64_t type;
        std::vector<int64_t> made;
    };
    // Type 2 makes two bulletins, the achievement one before the weekly one, and 11 and 12 make
    // none. As each request replaces the one before it, the list read back holds the current
    // case's bulletins alone.
    const std::vector<Case> cases{{0, {0}},   {1, {1}}, {2, {1, 0}}, {3, {3}}, {4, {4}},
                                  {5, {5}},   {6, {6}}, {7, {7}},    {8, {8}}, {9, {9}},
                                  {10, {10}}, {11, {}}, {12, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(types(show(request(everything(c.type)))), c.made);
    }
    // Each kind carries its data, archived where the views unarchive it.
    const auto weekly = show(request(everything(0)));
    ASSERT_EQ(weekly.size(), 1u);
    EXPECT_EQ(*weekly[0].contextValue(kRGCoachingAlertRequestWeeklySummaryInfoUserInfoKey),
              Value(Dictionary{{"MostRecentGoal", 410.0}}));
    EXPECT_EQ(
        *weekly[0].contextValue(kRGCoachingAlertRequestWeeklySummaryRecommendedGoalUserInfoKey),
        Value(450.0));
    EXPECT_EQ(weekly[0].title, "title.firstPeekcard type=0");
    // The request holds the achievement as a dictionary, while the bulletin holds archived data,
    // so it has to be unarchived before its fields can be compared.
    const auto achievement = show(request(everything(3)));
    ASSERT_EQ(achievement.size(), 1u);
    auto archived = RGKeyedArchive::unarchiveAchievement(
        achievement[0].contextValue(kRGCoachingAlertRequestAchievementUserInfoKey)->asData());
    ASSERT_TRUE(archived);
    EXPECT_EQ(archived->definitionIdentifier(), "Streak");
    // No graph data was given, and the bulletin says so with an archived null under the key
    // instead of leaving the key out. The requested goal types are passed on unchanged.
    const auto rings = show(request(everything(6)));
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_TRUE(RGKeyedArchive::isArchivedNull(
        rings[0].contextValue(kRGCoachingAlertRequestGraphDataUserInfoKey)->asData()));
    EXPECT_EQ(*rings[0].contextValue(kRGCoachingAlertRequestGoalTypesUserInfoKey),
              Value(Array{int64_t(1)}));
    EXPECT_EQ(rings[0].contextValue(kRGCoachingAlertRequestLowerTextUserInfoKey)->asString(),
              "description.firstPeekcard type=6 name= summary=yes wheelchair=0");
}

TEST_F(FirstPeekcardProviderTest, MissingOrMistypedDataMakesNoBulletinOfThatKind) {
    struct Case {
        const char* name;
        int64_t type;
        const char* key;
        Value bad;
    };
    // The summary case differs from the others: its value has the right type, Data, but its bytes
    // do not unarchive into a summary. The other three hold a value of the wrong type.
    for (const Case& c :
         {Case{"achievement", 1, kRGCoachingAlertRequestAchievementUserInfoKey, Value("x")},
          Case{"summary", 5, kRGCoachingAlertRequestActivitySummaryDataUserInfoKey,
               Value(Data{9, 9})},
          Case{"workout", 8, kRGCoachingAlertRequestFirstPeekcardWorkoutUserInfoKey,
               Value(int64_t(1))},
          Case{"weekly summary", 0, kRGCoachingAlertRequestWeeklySummaryInfoUserInfoKey,
               Value(Array{})}}) {
        SCOPED_TRACE(c.name);
        // All other data stays valid, so the one spoiled key is what stops the bulletin.
        Dictionary info = everything(c.type);
        info[c.key] = c.bad;
        EXPECT_TRUE(show(request(info)).empty());
        // The same key is now left out altogether, with the same outcome as a bad value.
        info.erase(c.key);
        EXPECT_TRUE(show(request(info)).empty());
    }
}

TEST_F(FirstPeekcardProviderTest, ClearingOneOfATypeTwoPairReturnsTheResponseOnce) {
    // Type 2 is the case where one request makes two bulletins, both under the request's
    // identifier. The host and the response list go by that identifier, not by the single
    // bulletin.
    const auto r = request(everything(2));
    const auto pair = show(r);
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(pair[0].recordID, r.uuid().string());
    EXPECT_EQ(pair[1].recordID, r.uuid().string());
    const std::string id = r.uuid().string();
    EXPECT_EQ(calls(), (std::vector<std::string>{"add " + id, "add " + id}));

    // Clearing the first of the pair returns the request's response. The provider still holds the
    // second bulletin, although the host has none left after the withdrawal checked below.
    feed_->clearedInfoForBulletins({pair[0]}, Value());
    EXPECT_EQ(shown().size(), 1u);
    const Array returned = responses(1);
    ASSERT_EQ(returned.size(), 1u);
    EXPECT_EQ(returned[0].asDictionary().at("uuid"), Value(id));
    // The host withdraws by record identifier: that took both down.
    EXPECT_EQ(calls(), (std::vector<std::string>{"add " + id, "add " + id, "withdraw " + id}));
    EXPECT_TRUE(PWBulletinHost::shared().bulletins().empty());

    // The second clearing finds its response already returned: it logs that and returns nothing
    // more, so the count since the fixture began stays at 1.
    feed_->clearedInfoForBulletins({pair[1]}, Value());
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(responses(1).size(), 1u);
    EXPECT_TRUE(logged("RGFirstPeekcardSubsectionDataProvider No response found for bulletin "
                       "with recordID " +
                       id));
}

TEST_F(FirstPeekcardProviderTest, ANewRequestWithdrawsThePreviousOnesEvenWhenItMakesNone) {
    const auto first = request(everything(5));
    ASSERT_EQ(show(first).size(), 1u);
    // Type 12 makes no bulletin, yet its request still ends the one before: the type 5 bulletin is
    // withdrawn and its response returned.
    const auto twelve = request(everything(12));
    EXPECT_TRUE(show(twelve).empty());
    EXPECT_EQ(calls(), (std::vector<std::string>{"add " + first.uuid().string(),
                                                 "withdraw " + first.uuid().string()}));
    EXPECT_EQ(responses(1)[0].asDictionary().at("uuid"), Value(first.uuid().string()));

    ASSERT_EQ(show(request(everything(6))).size(), 1u);
    // The recommended goal alone is not enough for a weekly bulletin. With the summary info
    // missing, none is made, and the goal that was given, 512, appears in the logged error.
    Dictionary noWeekly = everything(0);
    noWeekly.erase(kRGCoachingAlertRequestWeeklySummaryInfoUserInfoKey);
    noWeekly[kRGCoachingAlertRequestWeeklySummaryRecommendedGoalUserInfoKey] = 512.0;
    EXPECT_TRUE(show(request(noWeekly)).empty());
    EXPECT_TRUE(logged("RGFirstPeekcardSubsectionDataProvider. Error in "
                       "createWeeklySummaryFirstPeekcard: newCalorieGoal returned 512"));
    // rfind with position 0 matches at the start alone, so this checks that the latest call is a
    // withdrawal: the type 6 bulletin went although nothing took its place.
    EXPECT_EQ(calls().back().rfind("withdraw ", 0), 0u);
}

TEST_F(FirstPeekcardProviderTest, TheWeeklyGoalNotificationAndTriggerShowTheDemoSummary) {
    // The notification is not handled within the post itself, so the main loop is run until a
    // bulletin appears, for at most 20 seconds.
    ASSERT_EQ(::notify_post(RGShowWeeklyGoalBulletinNotification), NOTIFY_STATUS_OK);
    ASSERT_TRUE(dispatch::runMainUntil([&] { return !shown().empty(); },
                                       Clock::now() + std::chrono::seconds(20)));
    auto posted = shown();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(*posted[0].contextValue(kRGCoachingAlertRequestWeeklySummaryInfoUserInfoKey),
              Value(RGFirstPeekcardSubsectionDataProvider::demoWeeklySummaryInfo()));
    EXPECT_EQ(
        *posted[0].contextValue(kRGCoachingAlertRequestWeeklySummaryRecommendedGoalUserInfoKey),
        Value(300.0));
    // Shown without a request: clearing it returns nothing.
    feed_->clearedInfoForBulletins(posted, Value());
    EXPECT_TRUE(shown().empty());
    // An unwanted response could still be waiting on the main queue; it is drained first, so the
    // zero that follows means something.
    drainMain();
    EXPECT_EQ(responses(0).size(), 0u);

    struct Case {
        const char* name;
        bool ok;
        std::optional<std::string> message;
    };
    // A name no provider has registered is refused by the registration itself, with a text
    // different from the one the provider gives when it is called directly.
    for (const Case& c : {Case{RGAlertProviderUITriggerNameWeeklyGoal, true, std::nullopt},
                          Case{"com.velbin.Ringlore.Trigger.Nothing", false,
                               "No provider for com.velbin.Ringlore.Trigger.Nothing"}}) {
        SCOPED_TRACE(c.name);
        std::optional<std::pair<bool, std::optional<std::string>>> answer;
        DRNSUITriggerRegistration::sharedInstance().requestUITrigger(
            c.name, {}, "test", [&](bool ok, std::optional<std::string> message) {
                answer.emplace(ok, std::move(message));
            });
        // The main loop is not run in between, so the answer must come before requestUITrigger
        // returns.
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->first, c.ok);
        EXPECT_EQ(answer->second, c.message);
    }
    EXPECT_TRUE(logged("Spindra UI Trigger! Showing weekly summary."));
    // The refused trigger changed nothing: the weekly bulletin of the first case is still shown.
    EXPECT_EQ(types(shown()), std::vector<int64_t>{0});
    // Called directly, the provider answers an unknown name itself.
    std::optional<std::string> message;
    provider_->requestUITriggerWithRegistration(
        DRNSUITriggerRegistration::sharedInstance(), "com.velbin.Other", {}, "test",
        [&](bool, std::optional<std::string> m) { message = m; });
    EXPECT_EQ(message, "Unsupported trigger type");
}

TEST_F(FirstPeekcardProviderTest, WithoutATimeoutSetABulletinPostedAtSevenEndsAtMidnight) {
    auto* timeline = DRNPITimerTimeline::hosted();
    ASSERT_NE(timeline, nullptr);
    const auto r = request(everything(0));
    ASSERT_EQ(show(r).size(), 1u);
    // From 07:00 to midnight is 17 * 3600 = 61200 seconds. One second short of that nothing fires;
    // the next second brings the timeout.
    EXPECT_EQ(timeline->advance(17 * 3600 - 1), 0);
    EXPECT_EQ(shown().size(), 1u);
    EXPECT_EQ(timeline->advance(1), 1);
    EXPECT_TRUE(shown().empty());
    EXPECT_TRUE(logged("RGFirstPeekcardSubsectionDataProvider bulletin with recordID " +
                       r.uuid().string() + " has timed out."));
    // A timeout ends the request as a clearing does: its response is returned, once.
    EXPECT_EQ(responses(1).size(), 1u);

    // A set interval wins; one below the double epsilon counts as unset.
    auto defaults = prefs::UserDefaults::standardUserDefaults();
    // Advancing the timeline does not move now_, so for the provider it is still 07:00 and the
    // unset case again lasts 17 hours. 1e-17 lies below the double epsilon of about 2.2e-16, while
    // 90 is used as it is.
    for (const auto& [stored, fires] :
         std::vector<std::pair<Value, double>>{{Value(90.0), 90}, {Value(1e-17), 17 * 3600}}) {
        SCOPED_TRACE(fires);
        // Stored before the request is shown, since the timer for the bulletin is set up when it
        // is posted.
        defaults.setObject(stored, "RGFirstPeekcardTimeoutInterval");
        ASSERT_EQ(show(request(everything(0))).size(), 1u);
        EXPECT_EQ(timeline->advance(fires - 1), 0);
        EXPECT_EQ(timeline->advance(1), 1);
        EXPECT_TRUE(shown().empty());
    }
    defaults.removeObjectForKey("RGFirstPeekcardTimeoutInterval");
}

TEST_F(FirstPeekcardProviderTest, OnlyTheLatestTimerIsKeptAndAnyRemovalCancelsIt) {
    auto* timeline = DRNPITimerTimeline::hosted();
    ASSERT_NE(timeline, nullptr);
    const auto pair = show(request(everything(2)));
    ASSERT_EQ(pair.size(), 2u);
    // The pair's first timer was replaced, not cancelled: it fires, withdraws one bulletin and
    // cancels the kept timer, whose firing is dropped, so the other bulletin stays.
    timeline->advance(17 * 3600);
    EXPECT_EQ(shown().size(), 1u);
    EXPECT_EQ(responses(1).size(), 1u);
    // Two more days pass without a firing: no timer is left for the remaining bulletin, so time
    // alone no longer removes it.
    EXPECT_EQ(timeline->advance(2 * 86400), 0);
    EXPECT_EQ(shown().size(), 1u);
}

TEST_F(FirstPeekcardProviderTest, TheFirstPeekcardTriggerFakesYesterdayFromToday) {
    VTActivitySummary today = goals();
    // An index that does not come from now_: the one expected below is worked out from the clock,
    // so a result derived from this 9000 would be noticed.
    today._setActivitySummaryIndex(9000);
    const Dictionary info =
        RGFirstPeekcardSubsectionDataProvider::fakeYesterdayUserInfo(today, now_);
    EXPECT_EQ(info.at(kRGCoachingAlertRequestFirstPeekcardTypeUserInfoKey), Value(int64_t(5)));
    EXPECT_EQ(info.at(kRGCoachingAlertRequestGoalTypesUserInfoKey),
              Value(Array{int64_t(1), int64_t(2), int64_t(3)}));
    auto yesterday = RGKeyedArchive::unarchiveActivitySummary(
        info.at(kRGCoachingAlertRequestActivitySummaryDataUserInfoKey).asData());
    ASSERT_TRUE(yesterday);
    // Turns a Date into the system clock's time point by way of its Unix seconds, as the summary's
    // start and end are compared in that form.
    auto clock = [](Date d) {
        return std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::duration<double>(d.unixSeconds())));
    };
    auto calendar = JXCalendar::currentCalendar();
    const Date startOfToday = calendar->startOfDayForDate(now_);
    // An hour before today's start always falls within yesterday, whatever that day's length.
    // Going back 24 hours could miss it when the clocks change.
    const Date startOfYesterday =
        calendar->startOfDayForDate(Date(startOfToday.secondsSinceReference() - 3600));
    EXPECT_EQ(yesterday->_activitySummaryIndex(), VTActivitySummaryIndexForDate(clock(now_)) - 1);
    EXPECT_EQ(yesterday->_startDate(), clock(startOfYesterday));
    EXPECT_EQ(yesterday->_endDate(), clock(startOfToday));
    // The amounts are shares of today's goals: stand 12 of 12 is 100%, exercise 25.5 of 30 is 85%
    // and energy 520 of 400 is 130%. Move and stand are thus closed and exercise stays open, the
    // two closed rings the trigger's log line speaks of.
    EXPECT_DOUBLE_EQ(yesterday->velbinStandHours().doubleValueForUnit(VTUnit::countUnit()), 12);
    EXPECT_DOUBLE_EQ(yesterday->velbinExerciseTime().doubleValueForUnit(VTUnit::minuteUnit()),
                     25.5);
    EXPECT_DOUBLE_EQ(yesterday->activeEnergyBurned().doubleValueForUnit(VTUnit::kilocalorieUnit()),
                     520);
}

TEST_F(FirstPeekcardProviderTest, ADismissalIsAddedOnlyToTheResponseItNames) {
    const auto r = request(everything(0));
    const auto posted = show(r);
    ASSERT_EQ(posted.size(), 1u);
    // This action names an identifier that no request has, so it must not end up in the response
    // returned below.
    provider_->coachingAlertDismissedWithAction(
        RGCoachingAlertAction("someone-else", kRGFirstPeekcardSubsectionIdentifier));
    provider_->coachingAlertDismissedWithAction(
        RGCoachingAlertAction(r.uuid().string(), kRGFirstPeekcardSubsectionIdentifier));
    // The response goes out when the bulletin is cleared, so the dismissals have to be reported
    // before this.
    feed_->clearedInfoForBulletins(posted, Value());
    // Called for its wait alone: the provider has then handled the clearing before the response is
    // looked for.
    shown();
    const Array returned = responses(1);
    ASSERT_EQ(returned.size(), 1u);
    const Array actions = getOr<Array>(returned[0].asDictionary(), "actions", {});
    // One action of the two sent. The default of an empty list makes a response without actions
    // fail here with 0.
    EXPECT_EQ(actions.size(), 1u);
}

TEST_F(FirstPeekcardProviderTest, TheFirstPeekcardTriggerShowsTodayAsYesterdaysRingsOnce) {
    std::mutex m;
    // A list instead of a single value, so that a second answer to the same trigger would be
    // noticed.
    std::vector<std::pair<bool, std::optional<std::string>>> answers;
    DRNSUITriggerRegistration::sharedInstance().requestUITrigger(
        RGAlertProviderUITriggerNameFirstPeekcard, {}, "test",
        [&](bool ok, std::optional<std::string> message) {
            std::lock_guard lock(m);
            answers.emplace_back(ok, std::move(message));
        });
    // Unlike the weekly trigger, this one may answer after the call has returned and from another
    // thread, so the test runs the main loop and takes the lock each time it looks.
    ASSERT_TRUE(dispatch::runMainUntil(
        [&] {
            std::lock_guard lock(m);
            return !answers.empty();
        },
        Clock::now() + std::chrono::seconds(20)));
    // Read after the answer has come, so the bulletin is expected to be in place once the trigger
    // reports success.
    const auto posted = shown();
    ASSERT_EQ(types(posted), std::vector<int64_t>{5});
    EXPECT_EQ(*posted[0].contextValue(kRGCoachingAlertRequestGoalTypesUserInfoKey),
              Value(Array{int64_t(1), int64_t(2), int64_t(3)}));
    EXPECT_TRUE(
        logged("Spindra UI Trigger! Showing first peekcard type yesterday two closed rings."));
    // The lock is taken again for the final comparison, as the callback writes to the same list.
    std::lock_guard lock(m);
    EXPECT_EQ(answers,
              (std::vector<std::pair<bool, std::optional<std::string>>>{{true, std::nullopt}}));
}

} // namespace
