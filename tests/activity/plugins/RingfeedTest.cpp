// The activity section's principal object in this process, with recording subsection providers
// in place of the real ones: routing, the preconfigured bulletin and response, the flags the
// host and the library set, and the UI-trigger test aid.
#include "activity/plugins/RGRingfeed.h"
#include "platform/bulletin/PWBulletinHost.h"
#include "platform/coaching/RGCoachingConstants.h"
#include "platform/coaching/RGCoachingService.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/JXCalendar.h"
#include "platform/homescreen/DRNSComplicationService.h"
#include "platform/homescreen/DRNSUITriggerRegistration.h"
#include "platform/log/LogSink.h"
#include "platform/log/Logger.h"
#include "platform/notify/NotificationCenter.h"

#include <gtest/gtest.h>
#include <mutex>

namespace {

using namespace ringfeed;
using namespace platform;
using namespace platform::bulletin;

// Records what the section hands it; its coaching requests come back as the section's
// preconfigured bulletin and response, published and returned.
class RecordingProvider : public RGActivitySubsectionDataProvider {
public:
    void handleBulletinActionResponse(const PWBulletinResponse& response) override {
        note("response " + response.actionID());
    }
    std::vector<PWBulletinRequest>
    bulletinsWithRequestParameters(const PWBulletinRequestParameters&,
                                   const std::optional<Date>&) override {
        note("bulletins");
        std::lock_guard lock(mutex_);
        return answer_;
    }
    Value clearedInfoForBulletins(const std::vector<PWBulletinRequest>& cleared,
                                  const Value&) override {
        note("cleared " + std::to_string(cleared.size()));
        return {};
    }
    void showCoachingAlertRequest(const RGCoachingAlertRequest& request) override {
        note(std::string("request ") + request.submanagerIdentifier() +
             (dispatch::MainQueue::shared()->isCurrent() ? " on main" : " off main"));
    }
    void coachingAlertDismissedWithAction(const RGCoachingAlertAction& action) override {
        note("dismissed " + action.recordID());
    }

    void setAnswer(std::vector<PWBulletinRequest> answer) {
        std::lock_guard lock(mutex_);
        answer_ = std::move(answer);
    }
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    void note(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<PWBulletinRequest> answer_;
};

struct Recorded {
    std::vector<std::shared_ptr<RecordingProvider>> made;
};

// Two recording classes, the second answering no submanager.
std::vector<RGSubsectionProviderClass> recordingClasses(Recorded& recorded) {
    auto make = [&recorded] {
        auto p = std::make_shared<RecordingProvider>();
        recorded.made.push_back(p);
        return std::shared_ptr<RGActivitySubsectionDataProvider>(p);
    };
    return {{"Progress", 4, kRGDailyGoalProgressSubsectionIdentifier,
             kRGDailyGoalProgressCoachingManagerIdentifier, make},
            {"Silent", 3, kRGDailyGoalCompletionSubsectionIdentifier, std::nullopt, make}};
}

RGCoachingAlertRequest alertRequest(const std::string& submanager) {
    return RGCoachingAlertRequest(submanager, Uuid::random(), Dictionary{{"k", "v"}});
}

class RingfeedTest : public ::testing::Test {
protected:
    void SetUp() override {
        log::Logger::setDebugEnabled(true);
        log::Logger::setShowPrivate(true);
        log::setTestSink([this](const log::LogLine& line) {
            std::lock_guard lock(logMutex_);
            logged_.push_back(line.message);
        });
        feed_ = RGRingfeed::create([this] { return now_; }, recordingClasses(recorded_));
    }
    void TearDown() override { log::setTestSink({}); }

    RecordingProvider& progress() { return *recorded_.made.at(0); }
    RecordingProvider& silent() { return *recorded_.made.at(1); }
    bool logged(const std::string& message) {
        std::lock_guard lock(logMutex_);
        return std::find(logged_.begin(), logged_.end(), message) != logged_.end();
    }
    void runMainUntil(const std::function<bool()>& done) {
        ASSERT_TRUE(dispatch::runMainUntil(done, Clock::now() + std::chrono::seconds(20)));
    }

    Date now_{800000000};
    Recorded recorded_;
    std::shared_ptr<RGRingfeed> feed_;
    std::mutex logMutex_;
    std::vector<std::string> logged_;
};

TEST_F(RingfeedTest, ThePreconfiguredBulletinNamesTheCallersSubsectionAndTheRequest) {
    auto request = alertRequest(kRGDailyGoalProgressCoachingManagerIdentifier);
    auto b = feed_->preConfiguredBulletinForAlertRequest(progress(), &request);
    EXPECT_EQ(b.sectionID, "com.velbin.Ringdial");
    EXPECT_EQ(b.sectionSubtype, 4);
    EXPECT_EQ(*b.contextValue(kVTSubsectionIdentifierBulletinContextKey),
              Value(kRGDailyGoalProgressSubsectionIdentifier));
    EXPECT_EQ(b.date, now_);
    EXPECT_EQ(b.recordID, request.uuid().string());
    EXPECT_NE(b.publisherBulletinID, b.recordID);
    EXPECT_EQ(b.subtitle, "Activity");
    EXPECT_EQ(b.message, "");
    EXPECT_EQ(*b.contextValue(kRGBulletinContextAllowKnurlUserFeedbackKey), Value(false));

    auto other = feed_->preConfiguredBulletinForAlertRequest(silent(), nullptr);
    EXPECT_EQ(other.sectionSubtype, 3);
    EXPECT_TRUE(Uuid::parse(other.recordID));
    EXPECT_NE(other.recordID, other.publisherBulletinID);
    EXPECT_NE(other.publisherBulletinID, b.publisherBulletinID);

    request.experimentInstance = "trial";
    EXPECT_EQ(*feed_->preConfiguredBulletinForAlertRequest(progress(), &request)
                   .contextValue(kRGBulletinContextAllowKnurlUserFeedbackKey),
              Value(true));
}

TEST_F(RingfeedTest, ABulletinMadeAtOneMinuteToMidnightExpiresAtMidnight) {
    auto calendar = JXCalendar::currentCalendar();
    now_ = *calendar->dateBySettingHour(23, 59, 0, Date(800000000));
    auto b = feed_->preConfiguredBulletinForAlertRequest(progress(), nullptr);
    ASSERT_TRUE(b.expirationDate);
    EXPECT_EQ(b.expirationDate->secondsSinceReference() - now_.secondsSinceReference(), 60.0);
    EXPECT_EQ(*b.expirationDate, calendar->startOfDayForDate(*b.expirationDate));
}

TEST_F(RingfeedTest, ResponsesRecordDoNotDisturbAsTheHostLastReportedIt) {
    auto request = alertRequest(kRGDailyGoalProgressCoachingManagerIdentifier);
    auto dnd = [&] {
        auto r = feed_->preConfiguredResponseForRequest(progress(), &request);
        EXPECT_TRUE(r);
        EXPECT_EQ(r ? r->startDate : std::nullopt, std::optional<Date>(now_));
        return r && r->dndEnabled;
    };
    EXPECT_TRUE(dnd()) << "before the first report";
    EXPECT_FALSE(feed_->preConfiguredResponseForRequest(progress(), nullptr));

    struct Case {
        int64_t overrides;
        bool active;
    };
    for (const Case& c :
         {Case{1, true}, Case{2, false}, Case{1, true}, Case{0, false}, Case{-1, false}}) {
        SCOPED_TRACE(c.overrides);
        EXPECT_EQ(PWBulletinHost::shared().noteAlertBehaviorOverridesChanged(366, c.overrides), 1u);
        EXPECT_EQ(dnd(), c.active);
        EXPECT_EQ(feed_->isDoNotDisturbActive(), c.active);
    }
}

TEST_F(RingfeedTest, BulletinsAreAskedOnlyForAlertsAndEveryProviderSeesAClearing) {
    EXPECT_FALSE(feed_->bulletinsWithRequestParameters(PWBulletinRequestParameters(0x1 | 0x4),
                                                       std::nullopt));
    EXPECT_TRUE(progress().calls().empty());

    PWBulletinRequest a, b;
    a.publisherBulletinID = "a";
    b.publisherBulletinID = "b";
    progress().setAnswer({a, b});
    silent().setAnswer({b});
    auto all = feed_->bulletinsWithRequestParameters(PWBulletinRequestParameters(0x2), Date(5));
    ASSERT_TRUE(all);
    EXPECT_EQ(*all, (std::vector<PWBulletinRequest>{a, b}));

    PWBulletinRequest ten, eleven, twelve;
    ten.date = Date(10 * 3600);
    eleven.date = Date(11 * 3600);
    twelve.date = Date(12 * 3600);
    EXPECT_EQ(feed_->clearedInfoForBulletins({ten, twelve, eleven}, Value()),
              Value(Date(12 * 3600)));
    EXPECT_EQ(feed_->clearedInfoForBulletins({}, Value()), Value());
    for (auto* p : {&progress(), &silent()})
        EXPECT_EQ(p->calls(), (std::vector<std::string>{"bulletins", "cleared 3", "cleared 0"}));
}

TEST_F(RingfeedTest, RequestsResponsesAndDismissalsReachTheProviderTheyName) {
    const std::string progressID = kRGDailyGoalProgressSubsectionIdentifier;
    feed_->handleBulletinActionResponse(
        PWBulletinResponse("tap", {{kVTSubsectionIdentifierBulletinContextKey, progressID}}));
    feed_->handleBulletinActionResponse(
        PWBulletinResponse("lost", {{kVTSubsectionIdentifierBulletinContextKey, "nobody"}}));
    feed_->handleBulletinActionResponse(
        PWBulletinResponse("typed", {{kVTSubsectionIdentifierBulletinContextKey, int64_t(4)}}));

    // Bad actions count as none; only the well-formed one reaches the provider.
    auto& center = notify::NotificationCenter::defaultCenter();
    for (const Dictionary& info :
         {Dictionary{}, Dictionary{{kRGCoachingResponseInfoAlertActionKey, "text"}},
          Dictionary{{kRGCoachingResponseInfoAlertActionKey,
                      Dictionary{{"subsectionIdentifier", int64_t(3)}}}},
          Dictionary{{kRGCoachingResponseInfoAlertActionKey,
                      Dictionary{{"recordID", "r1"}, {"subsectionIdentifier", "nobody"}}}},
          Dictionary{{kRGCoachingResponseInfoAlertActionKey,
                      Dictionary{{"recordID", "r2"}, {"subsectionIdentifier", progressID}}}}})
        center.post(kRGCoachingResponseNotification, info);

    // A request for no provider, or for a class that answers no submanager, is dropped.
    feed_->showCoachingAlertRequests({alertRequest("RGNobodysCoachingManager"),
                                      alertRequest(kRGDailyGoalProgressCoachingManagerIdentifier)});
    runMainUntil([&] { return progress().calls().size() == 3; });
    EXPECT_EQ(progress().calls(),
              (std::vector<std::string>{"response tap", "dismissed r2",
                                        "request RGDailyGoalProgressCoachingManager on main"}));
    EXPECT_TRUE(silent().calls().empty());
    EXPECT_TRUE(logged("Coaching response notification: text"));
}

TEST_F(RingfeedTest, TheComplicationAnswerComesOnTheMainQueue) {
    for (bool active : {true, false}) {
        SCOPED_TRACE(active);
        DRNSComplicationService::sharedComplicationService().setComplicationActiveForFixture(
            "com.velbin.Ringdial", active);
        std::optional<bool> answer;
        bool onMain = false;
        feed_->fetchWellnessComplicationOnCurrentClockFaceWithCompletion(
            [&](bool success, bool isActive, std::optional<Error> error) {
                onMain = dispatch::MainQueue::shared()->isCurrent();
                EXPECT_TRUE(success);
                EXPECT_FALSE(error);
                answer = isActive;
            });
        runMainUntil([&] { return answer.has_value(); });
        EXPECT_EQ(answer, active);
        EXPECT_TRUE(onMain);
        EXPECT_TRUE(logged(std::string("Wellness complication is ") + (active ? "ON" : "OFF")));
    }
    feed_->fetchWellnessComplicationOnCurrentClockFaceWithCompletion({});
}

TEST_F(RingfeedTest, AFailedDeliveryIsLoggedAndAMissingResponseIsNotSent) {
    auto& service = RGCoachingService::shared();
    const size_t before = service.responses().size();
    feed_->returnCoachingAlertResponse(progress(), std::nullopt);
    service.setResponseFailure(Error::withDescription("CoachingTest", 9, "refused"));
    auto request = alertRequest(kRGDailyGoalProgressCoachingManagerIdentifier);
    feed_->returnCoachingAlertResponse(
        progress(), feed_->preConfiguredResponseForRequest(progress(), &request));
    service.setResponseFailure(std::nullopt);
    runMainUntil([&] {
        std::lock_guard lock(logMutex_);
        return std::any_of(logged_.begin(), logged_.end(), [](const std::string& m) {
            return m.starts_with("Error delivering coaching response: ");
        });
    });
    EXPECT_EQ(service.responses().size(), before + 1);
}

TEST(RingfeedUITriggerTest, TheTriggersAreRegisteredForTheProvidersLifeAndAnyNameCompletes) {
    auto& registration = DRNSUITriggerRegistration::sharedInstance();
    const size_t before = registration.registeredTriggers().size();
    {
        RGSpindraUITriggerDataProvider provider;
        Array names;
        const Array all = registration.registeredTriggers();
        for (size_t i = before; i < all.size(); ++i) {
            EXPECT_EQ(all[i].asDictionary().at("englishUsage"), Value("No parameters."));
            names.push_back(all[i].asDictionary().at("name"));
        }
        EXPECT_EQ(
            names,
            (Array{"com.velbin.Ringlore.Friend.Workout", "com.velbin.Ringlore.Friend.Achievement",
                   "com.velbin.Ringlore.Friend.GoalCompletion", "com.velbin.Ringlore.Friend.Batch",
                   RGAlertProviderUITriggerNameHeartRateStationaryDiscordance,
                   RGAlertProviderUITriggerNameHeartRateStationaryDiscordanceWithData}));
        for (const char* name : {"com.velbin.Ringlore.Friend.Batch", "no.such.trigger"}) {
            SCOPED_TRACE(name);
            std::optional<bool> ok;
            provider.requestUITriggerWithRegistration(
                registration, name, {}, "test", [&](bool done, std::optional<std::string> why) {
                    ok = done;
                    EXPECT_FALSE(why);
                });
            EXPECT_EQ(ok, true);
        }
    }
    EXPECT_EQ(registration.registeredTriggers().size(), before);
}

} // namespace
