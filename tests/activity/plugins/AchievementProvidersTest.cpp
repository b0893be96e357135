// The achievement and achievement-definition subsections under the real section object and
// this process's bulletin host: badges present or missing, the one timer, the definition shown
// at most once, and the testers' trigger and demo notifications.
#include "activity/plugins/RGAchievementDefinitionSubsectionDataProvider.h"
#include "activity/plugins/RGAchievementSubsectionDataProvider.h"
#include "activity/plugins/RGRingfeed.h"
#include "platform/bulletin/PWBulletinHost.h"
#include "platform/coaching/RGCoachingConstants.h"
#include "platform/coaching/RGCoachingService.h"
#include "platform/coaching/RGKeyedArchive.h"
#include "platform/coaching/VGUIAchievementBadgeCache.h"
#include "platform/coaching/VGUICelebrationAssetLoader.h"
#include "platform/coaching/VTAchievementDefinitionLoader.h"
#include "platform/coaching/VTCalendarShift.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/foundation/JXCalendar.h"
#include "platform/foundation/JXDateFormatter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/health/VTWorkout.h"
#include "platform/homescreen/DRNPITimerTimeline.h"
#include "platform/homescreen/DRNSUITriggerRegistration.h"
#include "platform/notify/Notify.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

using namespace ringfeed;
using namespace platform;
using platform::bulletin::PWBulletinHost;
using platform::bulletin::PWBulletinRequest;

// Each test drives two providers, registered with one section object, through requests, triggers
// or posted notifications, and then reads what the shared bulletin host and coaching service
// recorded. Both of those outlive a test, so the fixture notes their sizes at the start and the
// helpers report just what came later. The work passes through the main queue and a bulletin
// queue, so a test has to drain them, mostly by way of posted() or responses(), before it checks
// anything. Time has two sources: now_ feeds the section's clock, while DRNPITimerTimeline is
// advanced by hand to fire timers.
constexpr const char* kWeek = "VTAchievementTypeDailyGoalCompleteWeek_VTDailyGoalTypeAll";
constexpr const char* kMilestone = "VTAchievementTypeDailyGoalLifetimeMilestone";

// Holds the one provider of each kind that both the test and the section use. The badge and
// definition files live under a device root made fresh for each test, so a badge added by one test
// is not found by the next.
class AchievementProvidersTest : public ::testing::Test {
protected:
    // The order matters: the device root must be set before writeDefinitions() asks DevicePath for
    // a location, and the two counts are taken after the section exists, so anything recorded
    // while it was being created is left out.
    void SetUp() override {
        ASSERT_TRUE(createFreshDeviceRoot(root_).ok());
        setDeviceRoot(root_);
        // One test switches this answer to true for a case, so every test starts by putting it
        // back to false.
        devinfo::setAnswerForTesting("InternalBuild", false);
        // Captures the fixture and not a copy of the time, so assigning to now_ in the middle of a
        // test changes what the section and the achievement provider read next.
        auto clock = [this] { return now_; };
        achievements_ = RGAchievementSubsectionDataProvider::create(clock);
        definitions_ = std::make_shared<RGAchievementDefinitionSubsectionDataProvider>();
        // The factories below return these same instances, which lets a test call a provider
        // directly and still have it attached to the section.
        auto a = achievements_;
        auto d = definitions_;
        feed_ = RGRingfeed::create(
            clock, {{"RGAchievementSubsectionDataProvider", 1, kRGAchievementSubsectionIdentifier,
                     kRGAchievementCoachingManagerIdentifier, [a] { return a; }},
                    {"RGAchievementDefinitionSubsectionDataProvider", 2,
                     kRGAchievementDefinitionSubsectionIdentifier,
                     kRGAchievementDefinitionCoachingManagerIdentifier, [d] { return d; }}});
        callsBefore_ = PWBulletinHost::shared().recordedCalls().size();
        responsesBefore_ = RGCoachingService::shared().responses().size();
        writeDefinitions();
    }

    // Writes the definitions that the tests name by identifier. An identifier left out here, such
    // as "Nope", is what the trigger tests use for an unknown definition. FirstRun is marked as a
    // workout achievement, which makes its trigger demand an activityType, and March carries an
    // end date for the time zone test.
    void writeDefinitions() {
        const std::string path = DevicePath(kVTAchievementDefinitionsDevicePath);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        Dictionary all{{kWeek, Dictionary{{"localizedTitle", "Perfect Week (All Activity)"}}},
                       {kMilestone, Dictionary{{"localizedTitle", "365 Move Goals"}}},
                       {"Streak", Dictionary{{"localizedTitle", "Move Streak"}}},
                       {"FirstRun", Dictionary{{"localizedTitle", "First Run"},
                                               {"isWorkoutAchievement", true}}},
                       {"March", Dictionary{{"localizedTitle", "March Challenge"},
                                            {"availableEndDateUTC", Date(800000000)}}}};
        ASSERT_TRUE(writePropertyListFile(path, all, PropertyListFormat::Binary).ok());
    }
    // Puts a file where the badge cache looks for this identifier's badge. The text inside is a
    // mere filler, so the file's presence is what these tests depend on. The date and values given
    // here differ from those in request(), yet the same badge serves both.
    static void addBadge(const std::string& identifier) {
        const std::string path = VGUIAchievementBadgeCache::badgeModelPathForAchievement(
            _VTAchievement::achievementWithDefinitionIdentifier(identifier, Date(), 0, 0));
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a request can look for it.
        std::ofstream(path) << "badge";
    }
    // Builds an achievement completed at now_ with the value 1. It travels in the request as a
    // dictionary, whereas the resulting bulletin carries it as archived data, which is why the
    // tests unarchive it when they read it back.
    RGCoachingAlertRequest request(const std::string& identifier) {
        return RGCoachingAlertRequest(
            kRGAchievementCoachingManagerIdentifier, Uuid::random(),
            {{kRGCoachingAlertRequestAchievementUserInfoKey,
              _VTAchievement::achievementWithDefinitionIdentifier(identifier, now_, 1, 0)
                  .dictionary()}});
    }
    // Runs the main queue, then the bulletin queue, then the main queue again.
    std::vector<PWBulletinRequest> posted() {
        drainMain();
        auto out = achievements_->bulletinsWithRequestParameters(
            bulletin::PWBulletinRequestParameters(2), std::nullopt);
        // Work on the bulletin queue can hand something back to the main queue, so a single drain
        // beforehand would not be enough.
        drainMain();
        return out;
    }
    // Asks the definition provider directly and, unlike posted(), does not run the main queue.
    std::vector<PWBulletinRequest> definitionShown() {
        return definitions_->bulletinsWithRequestParameters(
            bulletin::PWBulletinRequestParameters(2), std::nullopt);
    }
    // Queues a marker and runs the main queue until the marker is reached. Whatever was queued
    // earlier has then run, but work queued by those blocks may still be waiting behind the
    // marker. The wait is limited to 20 seconds.
    static void drainMain() {
        bool reached = false;
        dispatch::mainQueue()->async([&reached] { reached = true; });
        dispatch::runMainUntil([&reached] { return reached; },
                               Clock::now() + std::chrono::seconds(20));
    }
    // The host's calls since the fixture began: "add <title>|<message>" or "withdraw <id>".
    std::vector<std::string> calls() {
        std::vector<std::string> out;
        const Array all = PWBulletinHost::shared().recordedCalls();
        for (size_t i = callsBefore_; i < all.size(); ++i) {
            const Dictionary& c = all[i].asDictionary();
            const std::string call = c.at("call").asString();
            // A withdrawal is described by its recordID, while the other calls are described by
            // the title and message of the request they carry.
            if (call == "withdraw") {
                out.push_back("withdraw " + c.at("recordID").asString());
                continue;
            }
            const Dictionary& r = c.at("request").asDictionary();
            // A request without a message gives an empty part after the bar, as in "add Title|",
            // instead of failing on a missing key.
            out.push_back(call + " " + r.at("title").asString() + "|" +
                          getOr<std::string>(r, "message", ""));
        }
        return out;
    }
    // Gives the responses recorded since responsesBefore_, after a drain so that those still
    // waiting on the main queue are counted. A test that wants a fresh count for each case sets
    // responsesBefore_ again itself.
    Array responses() {
        drainMain();
        const Array all = RGCoachingService::shared().responses();
        // The minimum keeps the start within the array: if fewer responses existed than at the
        // baseline, the result would be empty and not a range that begins past the end.
        return Array(all.begin() + std::min(all.size(), responsesBefore_), all.end());
    }
    // The completion's answer, the achievement shown (none when nothing was).
    std::pair<std::pair<bool, std::optional<std::string>>, std::optional<_VTAchievement>>
    trigger(const std::string& name, const Dictionary& parameters) {
        // This starting value matches none of the expected answers, so a completion that never
        // runs shows up as a mismatch.
        std::pair<bool, std::optional<std::string>> answer{false, "(not completed)"};
        DRNSUITriggerRegistration::sharedInstance().requestUITrigger(
            name, parameters, "test", [&](bool ok, std::optional<std::string> message) {
                answer = {ok, message};
            });
        // Bulletins from earlier triggers are still standing and come back from posted() too.
        // Skipping the record IDs already seen leaves the one this trigger added, or nothing if
        // the trigger was refused.
        const auto before = shownAchievements_;
        std::optional<_VTAchievement> shown;
        for (const auto& b : posted()) {
            if (before.contains(b.recordID))
                continue;
            shownAchievements_.insert(b.recordID);
            // The context value is dereferenced without a check, so each new bulletin must carry
            // an archived achievement.
            shown = RGKeyedArchive::unarchiveAchievement(
                b.contextValue(kRGCoachingAlertRequestAchievementUserInfoKey)->asData());
        }
        // The answer is copied here, after posted() has run both queues, so a completion delivered
        // late on the main queue is still included.
        return {answer, shown};
    }

    // Declared before root_, whose initialiser uses it, and therefore also destroyed after it.
    testsupport::TempDir dir_{"achievement-providers"};
    std::string root_ = dir_.file("root");
    // Seven in the morning, local time. On a day of 24 hours the next midnight is 17 hours away,
    // which is the span the timer test advances.
    Date now_{
        JXCalendar::currentCalendar()->startOfDayForDate(Date(800000000)).secondsSinceReference() +
        7 * 3600};
    std::shared_ptr<RGAchievementSubsectionDataProvider> achievements_;
    std::shared_ptr<RGAchievementDefinitionSubsectionDataProvider> definitions_;
    std::shared_ptr<RGRingfeed> feed_;
    size_t callsBefore_ = 0;
    size_t responsesBefore_ = 0;
    // Record IDs that trigger() has already reported, kept across the cases of one test.
    std::set<std::string> shownAchievements_;
};

// Three achievements end in two ways: the first by being cleared alone, the other two together
// when the timer fires. Each must return its own response exactly once.
TEST_F(AchievementProvidersTest, EachClearingReturnsItsOwnResponseAndTheOneTimerTheRest) {
    addBadge("Streak");
    addBadge(kWeek);
    addBadge(kMilestone);
    const auto first = request("Streak");
    const auto second = request(kWeek);
    const auto third = request(kMilestone);
    achievements_->showCoachingAlertRequest(first);
    achievements_->showCoachingAlertRequest(second);
    const auto two = posted();
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(calls(), (std::vector<std::string>{"add Achievement|Move Streak",
                                                 "add Achievement|Perfect Week (All Activity)"}));
    std::set<std::string> movies;
    for (const auto& b : two)
        movies.insert(b.contextValue(kRGCoachingAlertRequestIntroMovieURLUserInfoKey)->asString());
    // Compared as sets because the order in which posted() lists the bulletins is not part of what
    // is checked. Each bulletin must carry the movie of its own achievement.
    EXPECT_EQ(movies,
              (std::set<std::string>{
                  VGUICelebrationAssetLoader::celebrationMovieURLForAchievementIdentifer("Streak"),
                  VGUICelebrationAssetLoader::celebrationMovieURLForAchievementIdentifer(kWeek)}));

    // A bulletin's recordID is the UUID of the request behind it, so the right one can be found
    // without relying on order.
    const auto cleared = std::find_if(two.begin(), two.end(), [&](const PWBulletinRequest& b) {
        return b.recordID == first.uuid().string();
    });
    ASSERT_NE(cleared, two.end());
    // Clearing goes through the section, as it would from the host, and the section has to pass it
    // on to the achievement provider.
    feed_->clearedInfoForBulletins({*cleared}, Value());
    EXPECT_EQ(posted().size(), 1u);
    Array returned = responses();
    ASSERT_EQ(returned.size(), 1u);
    EXPECT_EQ(returned[0].asDictionary().at("uuid"), Value(first.uuid().string()));

    // The third comes while the timer runs: it does not extend it, and goes with the rest.
    now_ = Date(now_.secondsSinceReference() + 3600);
    achievements_->showCoachingAlertRequest(third);
    ASSERT_EQ(posted().size(), 2u);
    auto* timeline = DRNPITimerTimeline::hosted();
    ASSERT_NE(timeline, nullptr);
    // The timeline did not move when now_ went from seven to eight, so the timer started at seven
    // still has its full 17 hours to run. A timer restarted at eight to end at midnight would last
    // 16 hours and fire within this step, making the count 1.
    EXPECT_EQ(timeline->advance(17 * 3600 - 1), 0);
    EXPECT_EQ(timeline->advance(1), 1);
    EXPECT_TRUE(posted().empty());
    returned = responses();
    // Counted from the start of the test, so the response for the cleared bulletin is still at
    // index 0 and the two returned by the timer follow it.
    ASSERT_EQ(returned.size(), 3u);
    std::set<std::string> rest{returned[1].asDictionary().at("uuid").asString(),
                               returned[2].asDictionary().at("uuid").asString()};
    EXPECT_EQ(rest, (std::set<std::string>{second.uuid().string(), third.uuid().string()}));
    // The next achievement starts a new timer.
    achievements_->showCoachingAlertRequest(request("Streak"));
    ASSERT_EQ(posted().size(), 1u);
    // A full day covers whatever is left until the new timer is due, and the count of 1 shows that
    // a single timer was running.
    EXPECT_EQ(timeline->advance(86400), 1);
    EXPECT_TRUE(posted().empty());
}

// No badge is added in this test, and that alone makes the request for Streak fail. The response
// goes back in both cases; what differs is whether the host also receives a notice.
TEST_F(AchievementProvidersTest, AMissingBadgeFailsAtOnceAndOnlyAnInternalInstallIsTold) {
    struct Case {
        bool internal;
        std::vector<std::string> calls;
    };
    for (const Case& c :
         {Case{false, {}},
          Case{true,
               {"add [Internal] Achievement Alert Suppressed|Attempted to show alert for Streak, "
                "but assets for it wasn't available on the phone"}}}) {
        SCOPED_TRACE(c.internal);
        devinfo::setAnswerForTesting("InternalBuild", c.internal);
        // Both counts are taken again for each case, since the second case would otherwise also
        // see the calls and responses of the first.
        callsBefore_ = PWBulletinHost::shared().recordedCalls().size();
        responsesBefore_ = RGCoachingService::shared().responses().size();
        const auto r = request("Streak");
        achievements_->showCoachingAlertRequest(r);
        EXPECT_TRUE(posted().empty());
        const Array returned = responses();
        ASSERT_EQ(returned.size(), 1u);
        EXPECT_EQ(returned[0].asDictionary().at("uuid"), Value(r.uuid().string()));
        EXPECT_EQ(returned[0].asDictionary().at("failed"), Value(true));
        EXPECT_EQ(calls(), c.calls);
        if (c.internal) {
            const Dictionary added = PWBulletinHost::shared().recordedCalls().back().asDictionary();
            const Dictionary& context =
                added.at("request").asDictionary().at("context").asDictionary();
            // The notice names no subsection in its context, and posted() above does not list it
            // among the provider's bulletins.
            EXPECT_FALSE(context.contains(kVTSubsectionIdentifierBulletinContextKey));
        }
    }
    // A request carrying no achievement, or one of the wrong type, fails the same way.
    devinfo::setAnswerForTesting("InternalBuild", false);
    // The null value stands for a request with no achievement key at all, because the key is added
    // below just for the other two. Those are a string, and data too short to be a real archive.
    for (const Value& bad : {Value(), Value("Streak"), Value(Data{1, 2})}) {
        responsesBefore_ = RGCoachingService::shared().responses().size();
        Dictionary info;
        if (!bad.isNull())
            info[kRGCoachingAlertRequestAchievementUserInfoKey] = bad;
        achievements_->showCoachingAlertRequest(
            RGCoachingAlertRequest(kRGAchievementCoachingManagerIdentifier, Uuid::random(), info));
        EXPECT_TRUE(posted().empty());
        const Array returned = responses();
        ASSERT_EQ(returned.size(), 1u);
        EXPECT_EQ(returned[0].asDictionary().at("failed"), Value(true));
    }
}

// One definition bulletin stands at a time. No badge is added here, since a definition is shown
// without one.
TEST_F(AchievementProvidersTest, TheDefinitionShownIsIgnoredAgainAndADifferentOneReplacesIt) {
    definitions_->showAlertForAchievementDefinitionIdentifier("Streak");
    const auto first = definitionShown();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].title, "Activity Challenge");
    EXPECT_EQ(first[0].message, "Move Streak");
    definitions_->showAlertForAchievementDefinitionIdentifier("Streak");
    // Whole requests are compared, record ID included, so the bulletin must be the same one and
    // not a new one with equal text.
    EXPECT_EQ(definitionShown(), first);
    // An empty identifier neither shows anything nor takes down the bulletin already standing.
    definitions_->showAlertForAchievementDefinitionIdentifier("");
    EXPECT_EQ(definitionShown(), first);

    definitions_->showAlertForAchievementDefinitionIdentifier("March");
    const auto second = definitionShown();
    ASSERT_EQ(second.size(), 1u);
    // Exactly three calls: the repeated and the empty identifier reached the host with nothing,
    // and the old bulletin is withdrawn before its replacement is added.
    EXPECT_EQ(calls(), (std::vector<std::string>{"add Activity Challenge|Move Streak",
                                                 "withdraw " + first[0].recordID,
                                                 "add Activity Challenge|March Challenge"}));
    // Cleared by the wearer: forgotten, so the same definition shows again.
    feed_->clearedInfoForBulletins(second, Value());
    EXPECT_TRUE(definitionShown().empty());
    definitions_->showAlertForAchievementDefinitionIdentifier("March");
    EXPECT_EQ(definitionShown().size(), 1u);
}

// The definition's end is stored as a UTC time and has to be reached at the same clock reading in
// the wearer's zone. In a zone five hours behind UTC that moment comes 18000 seconds later, so
// 800000000 becomes 800018000.
TEST_F(AchievementProvidersTest, ADefinitionsEndIsShiftedFromUTCToLocalTime) {
    // The system time zone is shared by the whole process, so the old one is kept to be restored.
    const auto zone = JXTimeZone::systemTimeZone();
    JXTimeZone::setSystemTimeZone(JXTimeZone::timeZoneForSecondsFromGMT(-5 * 3600));
    auto local = std::make_shared<RGAchievementDefinitionSubsectionDataProvider>();
    auto d = local;
    // A second section and provider are made after the zone has changed, apart from the fixture's
    // own pair. The section stays in a local variable so that it lives as long as the test uses
    // its provider.
    auto feed = RGRingfeed::create(
        {}, {{"RGAchievementDefinitionSubsectionDataProvider", 2,
              kRGAchievementDefinitionSubsectionIdentifier,
              kRGAchievementDefinitionCoachingManagerIdentifier, [d] { return d; }}});
    local->showAlertForAchievementDefinitionIdentifier("March");
    const auto shown =
        local->bulletinsWithRequestParameters(bulletin::PWBulletinRequestParameters(2), {});
    // Restored before the first assertion, because a failing ASSERT returns at once and would
    // leave later tests in the wrong zone.
    JXTimeZone::setSystemTimeZone(zone);
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_TRUE(shown[0].expirationDate);
    // Midnight UTC becomes midnight five hours west of it.
    EXPECT_EQ(shown[0].expirationDate->secondsSinceReference(), 800000000.0 + 5 * 3600);
}

// Runs the trigger through accepted and refused parameters within one fixture. A refused case must
// give its message and add no bulletin, which the empty shown field stands for.
TEST_F(AchievementProvidersTest, TheAchievementTriggerReadsItsArgumentsOrRefusesThem) {
    addBadge(kWeek);
    addBadge("Streak");
    addBadge("FirstRun");
    JXDateFormatter formatter;
    formatter.setDateFormat("yyyy-MM-dd HH:mm:ss");
    // The three accepted spellings of this date, in double quotes, in single quotes and bare, must
    // all be read as this same moment despite the spaces around the quotes.
    const Date given = *formatter.dateFromString("2026-03-01 08:30:00");
    struct Case {
        const char* name;
        Dictionary parameters;
        bool ok;
        std::optional<std::string> message;
        std::string shown;
        double value;
    };
    // Without a type the trigger shows the week achievement with the value 4, and the 9 passed
    // along is ignored. With a type, the given value is used, or 0 if there is none. An
    // activityType of "other" is refused with the same message as a missing one.
    const std::vector<Case> cases{
        {"no type", {{"value", int64_t(9)}}, true, std::nullopt, kWeek, 4},
        {"double quotes",
         {{"type", "Streak"}, {"value", 3.0}, {"date", " \"2026-03-01 08:30:00\""}},
         true,
         std::nullopt,
         "Streak",
         3},
        {"single quotes",
         {{"type", "Streak"}, {"date", "'2026-03-01 08:30:00' "}},
         true,
         std::nullopt,
         "Streak",
         0},
        {"workout with type",
         {{"type", "FirstRun"}, {"activityType", "running"}, {"date", "2026-03-01 08:30:00"}},
         true,
         std::nullopt,
         "FirstRun",
         0},
        {"workout without type",
         {{"type", "FirstRun"}},
         false,
         "Must specify activityType for achievements of type "
         "VTAchievementTypeFirstSessionOfType or VTAchievementTypeBestSessionCalories",
         "",
         0},
        {"workout of type other",
         {{"type", "FirstRun"}, {"activityType", "other"}},
         false,
         "Must specify activityType for achievements of type "
         "VTAchievementTypeFirstSessionOfType or VTAchievementTypeBestSessionCalories",
         "",
         0},
        {"unknown type",
         {{"type", "Nope"}},
         false,
         "Invalid, unspecified, or not-yet-loaded achievement definition identifier: Nope",
         "",
         0},
        {"bad date",
         {{"type", "Streak"}, {"date", "yesterday"}},
         false,
         "Invalid date, expected yyyy-MM-dd HH:mm:ss: yesterday",
         "",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [answer, shown] = trigger(RGAlertProviderUITriggerNameAchievement, c.parameters);
        EXPECT_EQ(answer.first, c.ok);
        EXPECT_EQ(answer.second, c.message);
        // Has to stop the test on a mismatch, since the lines after it read the achievement.
        ASSERT_EQ(shown.has_value(), !c.shown.empty());
        if (!shown)
            continue;
        EXPECT_EQ(shown->definitionIdentifier(), c.shown);
        EXPECT_DOUBLE_EQ(shown->value(), c.value);
        if (c.parameters.contains("date")) {
            EXPECT_EQ(shown->completedDate(), given);
        } else {
            // Without a date the achievement counts as completed at the section's current time,
            // which is now_ exactly because the clock stands still.
            EXPECT_EQ(shown->completedDate(), now_);
        }
        if (c.shown == "FirstRun") {
            EXPECT_EQ(shown->workoutActivityType(), int64_t(VTWorkoutActivityTypeRunning));
        }
    }
    // Shown without a request: no response comes back.
    EXPECT_TRUE(responses().empty());
}

TEST_F(AchievementProvidersTest, TheNewAchievementTriggerShowsADefinitionThatLoads) {
    struct Case {
        const char* name;
        Dictionary parameters;
        bool ok;
        std::optional<std::string> message;
    };
    // A type that is not a string is treated like a missing one, so the number 3 is reported as
    // "(null)" and not as "3".
    for (const Case& c :
         {Case{"loads", {{"type", "Streak"}}, true, std::nullopt},
          Case{"unknown",
               {{"type", "Nope"}},
               false,
               "Invalid, unspecified, or not-yet-loaded achievement definition identifier: Nope"},
          Case{"mistyped",
               {{"type", int64_t(3)}},
               false,
               "Invalid, unspecified, or not-yet-loaded achievement definition identifier: "
               "(null)"}}) {
        SCOPED_TRACE(c.name);
        std::pair<bool, std::optional<std::string>> answer{false, "(not completed)"};
        DRNSUITriggerRegistration::sharedInstance().requestUITrigger(
            RGAlertProviderUITriggerNameNewAchievementAvailable, c.parameters, "test",
            [&](bool ok, std::optional<std::string> message) {
                answer = {ok, message};
            });
        // Read straight after the request with no queue drained in between, so the completion must
        // have run before requestUITrigger returned.
        EXPECT_EQ(answer.first, c.ok);
        EXPECT_EQ(answer.second, c.message);
    }
    // The first case put this bulletin up, and the two refused cases after it neither replaced nor
    // removed it.
    EXPECT_EQ(definitionShown().size(), 1u);
    const Array registered = DRNSUITriggerRegistration::sharedInstance().registeredTriggers();
    for (const char* name : {RGAlertProviderUITriggerNameAchievement,
                             RGAlertProviderUITriggerNameNewAchievementAvailable}) {
        SCOPED_TRACE(name);
        // Entries are compared whole, so each trigger must be registered with exactly these two
        // keys, and both share one usage text.
        const Value entry(Dictionary{{"name", name}, {"englishUsage", kRGAchievementTriggerUsage}});
        EXPECT_NE(std::find(registered.begin(), registered.end(), entry), registered.end());
    }
}

// Both badges are needed, since a demo achievement without its badge would be suppressed like any
// other.
TEST_F(AchievementProvidersTest, BothDemoNotificationsShowTheirAchievement) {
    addBadge(kWeek);
    addBadge(kMilestone);
    ASSERT_EQ(::notify_post(RGAlertProviderShowDemoAchievementNotification), NOTIFY_STATUS_OK);
    // A posted notification arrives asynchronously, so the test polls. Waiting for the first
    // bulletin before posting the second notification ties each count to its own post.
    ASSERT_TRUE(dispatch::runMainUntil([&] { return posted().size() == 1; },
                                       Clock::now() + std::chrono::seconds(20)));
    ASSERT_EQ(::notify_post(RGAlertProviderShowDemoAchievementNotification2), NOTIFY_STATUS_OK);
    ASSERT_TRUE(dispatch::runMainUntil([&] { return posted().size() == 2; },
                                       Clock::now() + std::chrono::seconds(20)));
    std::map<std::string, double> values;
    for (const auto& b : posted()) {
        auto a = RGKeyedArchive::unarchiveAchievement(
            b.contextValue(kRGCoachingAlertRequestAchievementUserInfoKey)->asData());
        ASSERT_TRUE(a);
        values[a->definitionIdentifier()] = a->value();
    }
    EXPECT_EQ(values, (std::map<std::string, double>{{kWeek, 4}, {kMilestone, 365}}));
    // Notifications are matched by their name, so whoever posts this one depends on the exact
    // spelling. Comparing with a literal catches a change to the constant that the post above,
    // which uses the constant itself, would not notice.
    EXPECT_EQ(std::string(RGAlertProviderShowDemoAchievementNotification2),
              "RGAlertProviderShowDemoAchievementNotification2");
}

} // namespace
