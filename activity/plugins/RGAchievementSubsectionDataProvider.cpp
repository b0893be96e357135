/*
 * Shows a bulletin for each earned achievement and sends the coaching response back when that
 * bulletin ends. Coaching requests, the UI trigger and two demo notifications all converge on one
 * method on the main queue, which builds the bulletin and passes it to a serial queue. There the
 * badge model decides whether it is stored and posted or reported as failed. Bulletins and
 * responses are kept in two maps under the same record ID; clearing or the timeout takes entries
 * out and returns the responses on the main queue.
 */
#include "activity/plugins/RGAchievementSubsectionDataProvider.h"

#include "activity/plugins/RGRingfeedBundle.h"
#include "activity/plugins/RGRingfeedMainQueue.h"
#include "activity/plugins/RGTimeoutInterval.h"
#include "platform/coaching/RGCoachingConstants.h"
#include "platform/coaching/RGKeyedArchive.h"
#include "platform/coaching/VGUIAchievementBadgeCache.h"
#include "platform/coaching/VGUICelebrationAssetLoader.h"
#include "platform/coaching/VTAchievementDefinitionLoader.h"
#include "platform/coaching/VTBehavior.h"
#include "platform/coaching/VTDispatchQueueName.h"
#include "platform/coaching/VTLogging.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/JXCalendar.h"
#include "platform/foundation/JXDateFormatter.h"
#include "platform/health/VTWorkout.h"
#include "platform/homescreen/DRNSUITriggerRegistration.h"
#include "platform/homescreen/SQAlertConfiguration.h"
#include "platform/notify/Notify.h"
#include "platform/prefs/UserDefaults.h"

#include <cfloat>
#include <cmath>
#include <filesystem>

// C linkage and default visibility keep these names unmangled and exported, so other binaries can
// look them up by symbol. The same strings are used for registering and for comparing incoming
// triggers.
extern "C" __attribute__((visibility("default")))
const char* const RGAlertProviderUITriggerNameNewAchievementAvailable =
    "com.velbin.Ringlore.Trigger.NewAchievementAvailable";
extern "C" __attribute__((visibility("default")))
const char* const RGAlertProviderUITriggerNameAchievement =
    "com.velbin.Ringlore.Trigger.Achievement";
extern "C" __attribute__((visibility("default")))
const char* const RGAlertProviderShowDemoAchievementNotification =
    "RGAlertProviderShowDemoAchievementNotification";
extern "C" __attribute__((visibility("default")))
const char* const RGAlertProviderShowDemoAchievementNotification2 =
    "RGAlertProviderShowDemoAchievementNotification2";

namespace ringfeed {

// A namespace-scope const is normally private to its source file; the header's extern declaration
// is what lets the other provider use this text too.
const char* const kRGAchievementTriggerUsage =
    "Pass the same arguments as the health tool's add-achievement command (\"activityType\", "
    "\"value\", \"date\" as yyyy-MM-dd HH:mm:ss), plus \"type\" for the achievement type.";

using namespace platform;
using platform::bulletin::PWBulletinRequest;
using platform::bulletin::PWSound;

namespace {

constexpr const char* kClassName = "RGAchievementSubsectionDataProvider";
constexpr const char* kTimeoutDefault = "RGAchievementTimeoutInterval";
// Serves both the first demo and the UI trigger when no "type" is given.
constexpr const char* kWeekAllRings = "VTAchievementTypeDailyGoalCompleteWeek_VTDailyGoalTypeAll";
constexpr const char* kLifetimeMilestone = "VTAchievementTypeDailyGoalLifetimeMilestone";
constexpr double kTimeoutLeeway = 300;

Date wallNow() {
    return Date::fromSystemClock(Clock::wallNow());
}

// The achievement may arrive under the one key either as a dictionary or as archived bytes.
// Anything else gives none, which is later handled like a missing badge.
std::optional<_VTAchievement> achievementFrom(const Dictionary& userInfo) {
    if (const Dictionary* d =
            get<Dictionary>(userInfo, kRGCoachingAlertRequestAchievementUserInfoKey))
        return _VTAchievement::fromDictionary(*d);
    if (const Data* bytes = get<Data>(userInfo, kRGCoachingAlertRequestAchievementUserInfoKey))
        return RGKeyedArchive::unarchiveAchievement(*bytes);
    return std::nullopt;
}

bool badgeModelExists(const _VTAchievement& achievement) {
    // With the error code overload, a missing path or a file system error simply counts as no
    // badge instead of throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(
        VGUIAchievementBadgeCache::badgeModelPathForAchievement(achievement), ec);
}

// Accepts a real or an integer, so 5 and 5.0 both give 5.0. An absent key, another type, or an
// infinite or NaN real gives the fallback.
double numberOr(const Dictionary& d, const char* key, double fallback) {
    if (const double* real = get<double>(d, key))
        return std::isfinite(*real) ? *real : fallback;
    if (auto integer = get<int64_t>(d, key))
        return double(*integer);
    return fallback;
}

// Strips spaces and quotes from both ends only, so the space between date and time survives. For
// 'ab' in single quotes, first is 1 and the last match is 2, giving a length of 2 - 1 + 1 = 2.
// Text made only of such marks returns empty early, since substr would throw on npos.
std::string trimmedDate(const std::string& text) {
    const char* marks = " \"'";
    const auto first = text.find_first_not_of(marks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(marks) - first + 1);
}

// The request has no way to drop one context value: rebuilt from its dictionary without it.
PWBulletinRequest withoutSubsection(const PWBulletinRequest& bulletin) {
    Dictionary fields = bulletin.dictionary();
    if (auto it = fields.find("context"); it != fields.end() && it->second.isDictionary()) {
        // The edit is made on a copy, so it has to be written back. A request without a context
        // dictionary is rebuilt with its fields unchanged.
        Dictionary context = it->second.asDictionary();
        context.erase(kVTSubsectionIdentifierBulletinContextKey);
        it->second = context;
    }
    return PWBulletinRequest::fromDictionary(fields);
}

// Callers may pass an empty completion, so the test is kept here once for the trigger's several
// exits.
void complete(const DRNSUIProvider::Completion& completion, bool ok,
              std::optional<std::string> message = std::nullopt) {
    if (completion)
        completion(ok, std::move(message));
}

} // namespace

std::shared_ptr<RGAchievementSubsectionDataProvider>
RGAchievementSubsectionDataProvider::create(DateSource now) {
    // Uses new because the constructor is private, which make_shared can't reach. Observing waits
    // until the shared pointer exists: inside the constructor weak_from_this would still be empty
    // and the demo handlers would never find the provider.
    std::shared_ptr<RGAchievementSubsectionDataProvider> provider(
        new RGAchievementSubsectionDataProvider(std::move(now)));
    DRNSUITriggerRegistration::sharedInstance().addUIProvider(
        provider.get(), RGAlertProviderUITriggerNameAchievement, kRGAchievementTriggerUsage);
    provider->observeDemoNotifications();
    return provider;
}

RGAchievementSubsectionDataProvider::RGAchievementSubsectionDataProvider(DateSource now)
    : now_(now ? std::move(now) : DateSource(wallNow)),
      bulletinQueue_(dispatch::Queue::serial(VTDispatchQueueName(kClassName, "bulletinQueue"))) {}

// Unregistered as it goes: the registration keeps a plain pointer.
RGAchievementSubsectionDataProvider::~RGAchievementSubsectionDataProvider() {
    DRNSUITriggerRegistration::sharedInstance().removeUIProvider(
        this, RGAlertProviderUITriggerNameAchievement);
    // -1 marks a token that was never filled in, and only real registrations are cancelled.
    for (int token : {demoToken_, demoToken2_})
        if (token != -1)
            ::notify_cancel(token);
}

void RGAchievementSubsectionDataProvider::observeDemoNotifications() {
    // The handlers hold the provider weakly. A strong reference would keep it alive for as long as
    // it was registered, and the destructor that cancels the registration would never run.
    std::weak_ptr<RGAchievementSubsectionDataProvider> weak = weak_from_this();
    ::notify_register_dispatch(RGAlertProviderShowDemoAchievementNotification, &demoToken_,
                               RGRingfeedMainQueue(), [weak](int) {
                                   if (auto self = weak.lock())
                                       self->showDemoAchievement();
                               });
    ::notify_register_dispatch(RGAlertProviderShowDemoAchievementNotification2, &demoToken2_,
                               RGRingfeedMainQueue(), [weak](int) {
                                   if (auto self = weak.lock())
                                       self->showDemoAchievement2();
                               });
}

void RGAchievementSubsectionDataProvider::showDemoAchievement() {
    // Value 4 and workout type 0 match what the UI trigger uses without parameters. The null
    // request means that no coaching alert lies behind the bulletin.
    showAlertForAchievement(
        _VTAchievement::achievementWithDefinitionIdentifier(kWeekAllRings, now_(), 4, 0), nullptr);
}

void RGAchievementSubsectionDataProvider::showDemoAchievement2() {
    showAlertForAchievement(
        _VTAchievement::achievementWithDefinitionIdentifier(kLifetimeMilestone, now_(), 365, 0),
        nullptr);
}

std::string
RGAchievementSubsectionDataProvider::introMovieURLForAchievementIdentifier(const std::string& id) {
    return VGUICelebrationAssetLoader::celebrationMovieURLForAchievementIdentifer(id);
}

void RGAchievementSubsectionDataProvider::showCoachingAlertRequest(
    const RGCoachingAlertRequest& request) {
    VTLogAchievements().debug("Received coaching alert request %@", Value(request.dictionary()));
    // Decoded on the caller's thread; the block then carries its own copies of achievement and
    // request to the main queue.
    auto achievement = achievementFrom(request.userInfo());
    std::weak_ptr<RGAchievementSubsectionDataProvider> weak = weak_from_this();
    RGRingfeedMainQueue()->async([weak, achievement, request] {
        // The pointer refers to the block's copy and is valid only during this call, so
        // showAlertForAchievement must finish with the request before returning and not hand it to
        // the bulletin queue.
        if (auto self = weak.lock())
            self->showAlertForAchievement(achievement, &request);
    });
}

// A.
void RGAchievementSubsectionDataProvider::showAlertForAchievement(
    const std::optional<_VTAchievement>& achievement, const RGCoachingAlertRequest* request) {
    auto d = delegate();
    PWBulletinRequest bulletin;
    std::optional<RGCoachingAlertResponse> response;
    // Without a delegate there is no response to return later, and the bulletin is built on a
    // default one.
    if (d) {
        bulletin = d->preConfiguredBulletinForAlertRequest(*this, request);
        response = d->preConfiguredResponseForRequest(*this, request);
    }
    // A missing achievement isn't rejected here. It goes on with an empty identifier and message
    // and a null context value, and queueStore then takes the missing-badge path, so a waiting
    // response is still answered as failed.
    const std::string identifier = achievement ? achievement->definitionIdentifier() : "";
    const std::string movie = introMovieURLForAchievementIdentifier(identifier);
    VTLogAchievements().info("Movie URL: %@", movie);
    bulletin.setContextValue(kRGCoachingAlertRequestIntroMovieURLUserInfoKey, movie);
    bulletin.setContextValue(kRGCoachingAlertRequestAchievementUserInfoKey,
                             achievement ? Value(RGKeyedArchive::archiveAchievement(*achievement))
                                         : Value());
    bulletin.title = RGLocalizedString("Achievement", "");
    bulletin.subtitle = "";
    bulletin.message = achievement ? achievement->localizedTitle() : "";
    SQAlertConfiguration tone(19);
    tone.setTopic(SQAlertTopicActivityGoalAttained);
    bulletin.sound = PWSound::withToneAlertConfiguration(tone);

    std::weak_ptr<RGAchievementSubsectionDataProvider> weak = weak_from_this();
    bulletinQueue_->async([weak, achievement, bulletin, response] {
        if (auto self = weak.lock())
            self->queueStore(achievement, bulletin, response);
    });
    // Runs before the badge check on the other queue has given its result, so a suppressed alert
    // starts the timer too. When it fires with nothing stored, there is nothing to remove or
    // return.
    startTimerIfNeeded();
}

void RGAchievementSubsectionDataProvider::queueStore(
    const std::optional<_VTAchievement>& achievement, PWBulletinRequest bulletin,
    std::optional<RGCoachingAlertResponse> response) {
    auto d = delegate();
    // The file check happens here, off the main queue. The achievement is tested first because
    // there is no badge path to ask for without one.
    if (achievement && badgeModelExists(*achievement)) {
        const std::string recordID = bulletin.recordID;
        // Stored before it is posted, so a clearing or dismissal that follows the posting finds
        // its entry. A repeated record ID replaces the earlier bulletin.
        bulletinRequestsByRecordID_[recordID] = bulletin;
        if (response)
            responsesByRecordID_.insert_or_assign(recordID, *response);
        if (d)
            d->addBulletin(*this, bulletin);
        return;
    }
    const std::string identifier = achievement ? achievement->definitionIdentifier() : "";
    VTLogAchievements().notice(
        "Attempted to show alert for %{public}@, but assets for it wasn't available on the phone",
        identifier);
    // The failed response goes back at once and is never put in the map, so neither clearing nor
    // the timeout can return it a second time.
    if (response) {
        response->failed = true;
        if (d)
            d->returnCoachingAlertResponse(*this, response);
    }
    // Ordinary installs stop here and show nothing. Internal ones get a notice in place of the
    // celebration; it isn't stored, so listing and the timeout don't include it.
    if (!_VTBehavior::isVelbinInternalInstall())
        return;
    bulletin.title = "[Internal] Achievement Alert Suppressed";
    bulletin.message = "Attempted to show alert for " + identifier +
                       ", but assets for it wasn't available on the phone";
    // No subsection: the wearer's answers to it reach no provider.
    if (d)
        d->addBulletin(*this, withoutSubsection(bulletin));
}

// A.5: on the main queue.
void RGAchievementSubsectionDataProvider::startTimerIfNeeded() {
    // A running timer is never extended. With a stored interval of 3600 seconds, an alert at 10:00
    // starts it and one at 10:50 joins it, so both go when it fires around 11:00, the second after
    // some ten minutes.
    if (timer_)
        return;
    const double interval = timeoutInterval();
    VTLogAchievements().notice("Setting an alert timeout for %@",
                               Date(now_().secondsSinceReference() + interval));
    // The provider owns the timer and the timer its handler, so a strong capture would be a cycle
    // that keeps both alive.
    std::weak_ptr<RGAchievementSubsectionDataProvider> weak = weak_from_this();
    timer_ = DRNPITimer::initWithFireInterval(interval, kTimeoutLeeway,
                                              kRGAchievementCoachingManagerIdentifier,
                                              RGRingfeedMainQueue(), [weak] {
                                                  if (auto self = weak.lock())
                                                      self->achievementTimedOut();
                                              });
    timer_->schedule();
}

double RGAchievementSubsectionDataProvider::timeoutInterval() const {
    // A stored setting wins. Otherwise the alerts last until tomorrow begins: at 22:00 on an
    // ordinary night that is 2 hours, or 7200 seconds.
    if (const auto stored = RGStoredTimeoutInterval(kTimeoutDefault))
        return *stored;
    // Read once and used for both ends of the subtraction, so midnight can't pass between two
    // readings and stretch the interval by a day.
    const Date now = now_();
    return RGStartOfTomorrow(now).secondsSinceReference() - now.secondsSinceReference();
}

// C.
void RGAchievementSubsectionDataProvider::achievementTimedOut() {
    // Dropping the timer is what allows the next alert to start a new one, since
    // startTimerIfNeeded returns while one is set.
    if (timer_) {
        timer_->cancel();
        timer_.reset();
    }
    std::weak_ptr<RGAchievementSubsectionDataProvider> weak = weak_from_this();
    bulletinQueue_->async([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        VTLogAchievements().notice("Achievement timeout has fired. Removing bulletins.");
        // Both maps are emptied in one step on their own queue, so a clearing that comes later
        // finds no response and can't return it twice.
        auto bulletins = std::move(self->bulletinRequestsByRecordID_);
        auto stored = std::move(self->responsesByRecordID_);
        // A moved-from map is valid but its contents are unspecified, so it is cleared explicitly
        // before being used again.
        self->bulletinRequestsByRecordID_.clear();
        self->responsesByRecordID_.clear();
        std::vector<RGCoachingAlertResponse> responses;
        for (auto& entry : stored)
            responses.push_back(std::move(entry.second));
        RGRingfeedMainQueue()->async([weak, bulletins, responses] {
            auto me = weak.lock();
            // The provider may have gone between the two queues; the null delegate then ends the
            // block before `me` is used.
            auto d = me ? me->delegate() : nullptr;
            if (!d)
                return;
            // Bulletins are withdrawn first, and the responses that end their alerts follow.
            for (const auto& entry : bulletins)
                d->removeBulletin(*me, entry.second);
            me->returnResponses(responses);
        });
    });
}

// On the main queue.
void RGAchievementSubsectionDataProvider::returnResponses(
    std::vector<RGCoachingAlertResponse> responses) {
    auto d = delegate();
    // Shared by clearing and the timeout. The end date is the moment of return, set on this
    // method's own copies, which is why the vector is taken by value.
    for (RGCoachingAlertResponse& response : responses) {
        response.endDate = now_();
        if (d)
            d->returnCoachingAlertResponse(*this, response);
    }
}

std::vector<PWBulletinRequest> RGAchievementSubsectionDataProvider::bulletinsWithRequestParameters(
    const platform::bulletin::PWBulletinRequestParameters&, const std::optional<Date>&) {
    std::vector<PWBulletinRequest> out;
    // Blocks until earlier queued work is done, so alerts already handed over are included if
    // their badge was found. It must not be called on the bulletin queue, which would wait for
    // itself.
    bulletinQueue_->sync([&] {
        for (const auto& entry : bulletinRequestsByRecordID_)
            out.push_back(entry.second);
    });
    return out;
}

Value RGAchievementSubsectionDataProvider::clearedInfoForBulletins(
    const std::vector<PWBulletinRequest>& cleared, const Value&) {
    std::weak_ptr<RGAchievementSubsectionDataProvider> weak = weak_from_this();
    bulletinQueue_->async([weak, cleared] {
        auto self = weak.lock();
        if (!self)
            return;
        std::vector<RGCoachingAlertResponse> responses;
        for (const PWBulletinRequest& b : cleared) {
            // The bulletin is dropped even when it has no response, as with demo and trigger
            // alerts the delegate gave none for. An unknown record ID changes nothing.
            self->bulletinRequestsByRecordID_.erase(b.recordID);
            auto it = self->responsesByRecordID_.find(b.recordID);
            if (it == self->responsesByRecordID_.end())
                continue;
            // Moved out before the erase, which would destroy it and invalidate the iterator.
            // Taking it from the map means each stored response is returned once at most.
            responses.push_back(std::move(it->second));
            self->responsesByRecordID_.erase(it);
        }
        RGRingfeedMainQueue()->async([weak, responses] {
            if (auto me = weak.lock())
                me->returnResponses(responses);
        });
    });
    return {};
}

void RGAchievementSubsectionDataProvider::coachingAlertDismissedWithAction(
    const RGCoachingAlertAction& action) {
    std::weak_ptr<RGAchievementSubsectionDataProvider> weak = weak_from_this();
    bulletinQueue_->async([weak, action] {
        auto self = weak.lock();
        if (!self)
            return;
        // The action is only recorded here; it travels with the response when the bulletin is
        // cleared or times out. The serial queue makes order matter: an action queued before the
        // clearing is included, while one queued after it finds no entry and is dropped.
        auto it = self->responsesByRecordID_.find(action.recordID());
        if (it != self->responsesByRecordID_.end())
            it->second.addAction(action);
    });
}

void RGAchievementSubsectionDataProvider::requestUITriggerWithRegistration(
    DRNSUITriggerRegistration&, const std::string& triggerName, const Dictionary& parameters,
    const std::string&, Completion completion) {
    if (triggerName != RGAlertProviderUITriggerNameAchievement) {
        complete(completion, false);
        return;
    }
    const std::string* type = get<std::string>(parameters, "type");
    // With no "type" the demo defaults apply as a pair, the all-rings week with value 4, and any
    // given "value" is ignored. With a "type", a missing or unusable "value" becomes 0.
    const std::string identifier = type ? *type : kWeekAllRings;
    const double value = type ? numberOr(parameters, "value", 0) : 4;
    const std::string* activity = get<std::string>(parameters, "activityType");
    const uint32_t workoutType =
        activity ? VTWorkout::_workoutActivityTypeFromString(*activity) : 0;
    // The date is optional and defaults to now, but one that is given and can't be parsed fails
    // the request instead of falling back.
    Date date = now_();
    if (const std::string* given = get<std::string>(parameters, "date")) {
        JXDateFormatter formatter;
        formatter.setDateFormat("yyyy-MM-dd HH:mm:ss");
        auto parsed = formatter.dateFromString(trimmedDate(*given));
        if (!parsed) {
            complete(completion, false, "Invalid date, expected yyyy-MM-dd HH:mm:ss: " + *given);
            return;
        }
        date = *parsed;
    }
    auto definition =
        _VTAchievementDefinitionLoader::sharedLoader().achievementDefinitionForIdentifier(
            identifier);
    // Checked before the achievement is built, so a mistyped identifier is answered with an error
    // and posts no bulletin.
    if (!definition) {
        complete(completion, false,
                 "Invalid, unspecified, or not-yet-loaded achievement definition identifier: " +
                     identifier);
        return;
    }
    // Workout achievements need a specific, valid activity. For other definitions the workout type
    // is passed on unchecked, 0 when no activity was named.
    if (definition->isWorkoutAchievement && (workoutType == VTWorkoutActivityTypeOther ||
                                             !_VTWorkoutActivityTypeIsValid(workoutType))) {
        complete(completion, false,
                 "Must specify activityType for achievements of type "
                 "VTAchievementTypeFirstSessionOfType or VTAchievementTypeBestSessionCalories");
        return;
    }
    auto achievement =
        _VTAchievement::achievementWithDefinitionIdentifier(identifier, date, value, workoutType);
    std::weak_ptr<RGAchievementSubsectionDataProvider> weak = weak_from_this();
    // The trigger may come in on another thread, while building the bulletin and the timer belong
    // to the main queue.
    RGRingfeedMainQueue()->async([weak, achievement] {
        if (auto self = weak.lock())
            self->showAlertForAchievement(achievement, nullptr);
    });
    // Reports that the alert was queued, not that it was shown: a missing badge model can still
    // suppress it afterwards.
    complete(completion, true);
}

} // namespace ringfeed
