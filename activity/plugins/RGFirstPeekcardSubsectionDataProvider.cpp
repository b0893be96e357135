/*
 * Turns a coaching alert request into zero, one or two bulletins, chosen by the type number in its
 * user info, and withdraws them when they time out, are cleared or are replaced. Bulletins are
 * built on the caller's thread; the list of current bulletins, the pending response and the timers
 * are then touched on the serial bulletin queue. A new request first removes what the previous one
 * left, then stores its own bulletins and response and starts timers. Removing a bulletin sends
 * the matching response to the delegate on the main queue. A notification and two UI triggers feed
 * the same path with demo or faked data.
 */
#include "activity/plugins/RGFirstPeekcardSubsectionDataProvider.h"

#include "activity/plugins/RGRingfeedBundle.h"
#include "activity/plugins/RGRingfeedMainQueue.h"
#include "activity/plugins/RGTimeoutInterval.h"
#include "platform/coaching/RGActivityBulletinContentLocalizer.h"
#include "platform/coaching/RGCoachingConstants.h"
#include "platform/coaching/RGKeyedArchive.h"
#include "platform/coaching/VGUIAddressBook.h"
#include "platform/coaching/VTDispatchQueueName.h"
#include "platform/coaching/VTLogging.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/JXCalendar.h"
#include "platform/foundation/Uuid.h"
#include "platform/health/VGUIModel.h"
#include "platform/health/VTWeeklySummaryInfo.h"
#include "platform/homescreen/DRNSUITriggerRegistration.h"
#include "platform/homescreen/SQAlertConfiguration.h"
#include "platform/notify/Notify.h"
#include "platform/prefs/UserDefaults.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>

namespace ringfeed {

using namespace platform;
using platform::bulletin::PWBulletinRequest;
using platform::bulletin::PWSound;

namespace {

constexpr const char* kClassName = "RGFirstPeekcardSubsectionDataProvider";
// A value stored under this default takes precedence over the usual timeout at the end of the day.
constexpr const char* kTimeoutDefault = "RGFirstPeekcardTimeoutInterval";
constexpr double kTimeoutLeeway = 300;

Date wallNow() {
    return Date::fromSystemClock(Clock::wallNow());
}

// Absent, or anything but a non-negative whole number, reads as type 0.
int64_t firstPeekcardTypeOf(const RGCoachingAlertRequest* request) {
    if (!request)
        return 0;
    // Type 0 selects the weekly summary, so a request with a missing or negative type is handled
    // as one: -3 becomes 0, while 11 stays 11 and matches no case later.
    auto type =
        get<int64_t>(request->userInfo(), kRGCoachingAlertRequestFirstPeekcardTypeUserInfoKey);
    return type && *type >= 0 ? *type : 0;
}

double numberOr(const Dictionary& d, const char* key, double fallback) {
    // A stored real wins if it is finite; NaN or infinity gives the fallback and never reaches the
    // bulletin. A whole number is widened, so an integer 300 reads as 300.0.
    if (const double* real = get<double>(d, key))
        return std::isfinite(*real) ? *real : fallback;
    if (auto integer = get<int64_t>(d, key))
        return double(*integer);
    return fallback;
}

// The library hands an achievement over as its dictionary or its archive; none for anything
// else.
std::optional<_VTAchievement> achievementFrom(const Dictionary& userInfo) {
    if (const Dictionary* d =
            get<Dictionary>(userInfo, kRGCoachingAlertRequestAchievementUserInfoKey))
        return _VTAchievement::fromDictionary(*d);
    if (const Data* bytes = get<Data>(userInfo, kRGCoachingAlertRequestAchievementUserInfoKey))
        return RGKeyedArchive::unarchiveAchievement(*bytes);
    return std::nullopt;
}

// A summary travels as its keyed archive; none when the bytes are not one.
std::optional<VTActivitySummary> summaryFrom(const Dictionary& userInfo) {
    if (const Data* bytes =
            get<Data>(userInfo, kRGCoachingAlertRequestActivitySummaryDataUserInfoKey))
        return RGKeyedArchive::unarchiveActivitySummary(*bytes);
    return std::nullopt;
}

// Keeps "no text" apart from "empty text": a missing string becomes a null Value, not "".
Value orNull(const std::optional<std::string>& text) {
    return text ? Value(*text) : Value();
}

} // namespace

std::shared_ptr<RGFirstPeekcardSubsectionDataProvider>
RGFirstPeekcardSubsectionDataProvider::create(DateSource now) {
    // The constructor is private, which rules out std::make_shared. Registration waits until the
    // shared_ptr owns the object, because weak_from_this() gives an empty pointer inside the
    // constructor and the notification handler would then never find its provider.
    std::shared_ptr<RGFirstPeekcardSubsectionDataProvider> provider(
        new RGFirstPeekcardSubsectionDataProvider(std::move(now)));
    provider->registerForShowWeeklyGoalBulletinNotification();
    auto& triggers = DRNSUITriggerRegistration::sharedInstance();
    triggers.addUIProvider(provider.get(), RGAlertProviderUITriggerNameWeeklyGoal, std::nullopt);
    triggers.addUIProvider(provider.get(), RGAlertProviderUITriggerNameFirstPeekcard, std::nullopt);
    return provider;
}

RGFirstPeekcardSubsectionDataProvider::RGFirstPeekcardSubsectionDataProvider(DateSource now)
    : now_(now ? std::move(now) : DateSource(wallNow)),
      bulletinQueue_(dispatch::Queue::serial(VTDispatchQueueName(kClassName, "bulletinQueue"))) {}

// Unregistered as it goes: the registration keeps a plain pointer.
RGFirstPeekcardSubsectionDataProvider::~RGFirstPeekcardSubsectionDataProvider() {
    auto& triggers = DRNSUITriggerRegistration::sharedInstance();
    triggers.removeUIProvider(this, RGAlertProviderUITriggerNameWeeklyGoal);
    triggers.removeUIProvider(this, RGAlertProviderUITriggerNameFirstPeekcard);
    // -1 means the notification registration did not succeed, so there is no token to cancel.
    if (weeklyGoalBulletinToken_ != -1)
        ::notify_cancel(weeklyGoalBulletinToken_);
}

void RGFirstPeekcardSubsectionDataProvider::registerForShowWeeklyGoalBulletinNotification() {
    // The handler holds a weak pointer, so the registration does not keep the provider alive and a
    // late notification finds nothing to call.
    std::weak_ptr<RGFirstPeekcardSubsectionDataProvider> weak = weak_from_this();
    int token = -1;
    const uint32_t status = ::notify_register_dispatch(
        RGShowWeeklyGoalBulletinNotification, &token, RGRingfeedMainQueue(), [weak](int) {
            // A null request with the UI-trigger flag set reads as type 0 and, having no data,
            // shows the demo weekly summary.
            if (auto self = weak.lock())
                self->showCoachingAlertRequest(nullptr, true);
        });
    // On failure the member keeps its -1 and the provider goes on working without this
    // notification.
    if (status != NOTIFY_STATUS_OK) {
        VTLogCoaching().error("Error registering for %s: %d", RGShowWeeklyGoalBulletinNotification,
                              int64_t(status));
        return;
    }
    weeklyGoalBulletinToken_ = token;
}

void RGFirstPeekcardSubsectionDataProvider::showCoachingAlertRequest(
    const RGCoachingAlertRequest& request) {
    showCoachingAlertRequest(&request, false);
}

// A.
void RGFirstPeekcardSubsectionDataProvider::showCoachingAlertRequest(
    const RGCoachingAlertRequest* request, bool forUITrigger) {
    // The request is a pointer because the notification and the weekly trigger have none. All
    // building happens here, on the calling thread; only the finished bulletins go to the queue.
    const int64_t type = firstPeekcardTypeOf(request);
    VTLogCoaching().notice("%@ showing daily alert for request %@, first peekcard type: %zd",
                           kClassName, request ? Value(request->dictionary()) : Value(), type);
    std::vector<std::optional<PWBulletinRequest>> made;
    switch (type) {
    case 0:
        made.push_back(createWeeklySummaryFirstPeekcard(request, forUITrigger));
        break;
    case 1:
    case 3:
    case 4:
        made.push_back(createAchievementFirstPeekcard(request, type));
        break;
    case 2:
        // Type 2 is a pair: the achievement is built and labelled as type 1, the weekly summary as
        // type 0. They are independent, so if the achievement cannot be read the weekly summary is
        // still shown.
        made.push_back(createAchievementFirstPeekcard(request, 1));
        made.push_back(createWeeklySummaryFirstPeekcard(request, forUITrigger));
        break;
    case 5:
    case 6:
    case 7:
    case 9:
    case 10:
        made.push_back(createRingsFirstPeekcard(request, type));
        break;
    case 8:
        made.push_back(createFirstPeekcardForYesterdayWorkout(request));
        break;
    default:
        // An unknown type, such as 11, makes nothing, yet addBulletins still runs with an empty
        // list and so clears the bulletins of the previous request.
        break;
    }
    // Builders return none when their data is missing; those gaps are dropped here so that the
    // queue sees real bulletins alone.
    std::vector<PWBulletinRequest> bulletins;
    for (auto& b : made)
        if (b)
            bulletins.push_back(std::move(*b));
    // The request is copied because the queue uses it after this call has returned, when the
    // caller's object may be gone.
    addBulletins(std::move(bulletins),
                 request ? std::optional<RGCoachingAlertRequest>(*request) : std::nullopt);
}

// B.
PWBulletinRequest
RGFirstPeekcardSubsectionDataProvider::makeBulletinRequest(const RGCoachingAlertRequest* request,
                                                           int64_t type) {
    // The delegate's bulletin has to come first, since the assignment replaces the whole object
    // and would wipe the sound, title and context values set below. It is also where the record
    // identifier comes from, as nothing in this class sets one.
    PWBulletinRequest bulletin;
    if (auto d = delegate())
        bulletin = d->preConfiguredBulletinForAlertRequest(*this, request);
    SQAlertConfiguration tone(19);
    tone.setTopic(SQAlertTopicActivityGoalBehind);
    bulletin.sound = PWSound::withToneAlertConfiguration(tone);
    bulletin.setContextValue(kRGCoachingAlertRequestFirstPeekcardTypeUserInfoKey, type);
    // A type without a title gives the bulletin an empty title but a null extended title, so a
    // reader of the context can still tell that there was none.
    const auto title = RGActivityBulletinContentLocalizer::localizedTitleForFirstPeekcardType(type);
    bulletin.title = title.value_or("");
    bulletin.setContextValue(kRGCoachingAlertRequestExtendedTitleUserInfoKey, orNull(title));
    bulletin.subtitle = "";
    return bulletin;
}

// C.
std::optional<PWBulletinRequest>
RGFirstPeekcardSubsectionDataProvider::createWeeklySummaryFirstPeekcard(
    const RGCoachingAlertRequest* request, bool forUITrigger) {
    PWBulletinRequest bulletin = makeBulletinRequest(request, 0);
    const Dictionary empty;
    const Dictionary& info = request ? request->userInfo() : empty;
    const Dictionary* given =
        get<Dictionary>(info, kRGCoachingAlertRequestWeeklySummaryInfoUserInfoKey);
    // 0 stands for "no recommended goal given".
    double goal = numberOr(info, kRGCoachingAlertRequestWeeklySummaryRecommendedGoalUserInfoKey, 0);
    Dictionary summary;
    if (given) {
        summary = *given;
    } else if (forUITrigger) {
        // A tester who supplies no summary gets the demo week. The goal of 300 fills in only when
        // none was given, so a goal of 350 in the request would be kept.
        summary = demoWeeklySummaryInfo();
        if (goal == 0)
            goal = 300.0;
    } else {
        // Outside a UI trigger, a missing summary is an error and no bulletin is made: demo
        // figures must not reach a real wearer.
        VTLogCoaching().error("%@. Error in %@: newCalorieGoal returned %ld", kClassName,
                              "createWeeklySummaryFirstPeekcard", int64_t(goal));
        return std::nullopt;
    }
    bulletin.setContextValue(kRGCoachingAlertRequestWeeklySummaryInfoUserInfoKey, summary);
    bulletin.setContextValue(kRGCoachingAlertRequestWeeklySummaryRecommendedGoalUserInfoKey, goal);
    bulletin.setContextValue(kRGCoachingAlertRequestFirstPeekcardTypeUserInfoKey, int64_t(0));
    return bulletin;
}

// D.
std::optional<PWBulletinRequest>
RGFirstPeekcardSubsectionDataProvider::createAchievementFirstPeekcard(
    const RGCoachingAlertRequest* request, int64_t type) {
    PWBulletinRequest bulletin = makeBulletinRequest(request, type);
    // No request, no achievement entry or an unreadable one all end the same way: the prepared
    // bulletin is discarded.
    auto achievement = request ? achievementFrom(request->userInfo()) : std::nullopt;
    if (!achievement)
        return std::nullopt;
    // Archived afresh, so the bulletin carries one form whether the request held a dictionary or
    // an archive.
    bulletin.setContextValue(kRGCoachingAlertRequestAchievementUserInfoKey,
                             RGKeyedArchive::archiveAchievement(*achievement));
    return bulletin;
}

// E.
std::optional<PWBulletinRequest> RGFirstPeekcardSubsectionDataProvider::createRingsFirstPeekcard(
    const RGCoachingAlertRequest* request, int64_t type) {
    PWBulletinRequest bulletin = makeBulletinRequest(request, type);
    // A summary can only come from a request, so once this check has passed the request pointer is
    // known to be non-null and is dereferenced below without another test.
    auto summary = request ? summaryFrom(request->userInfo()) : std::nullopt;
    if (!summary)
        return std::nullopt;
    bulletin.setContextValue(kRGCoachingAlertRequestActivitySummaryDataUserInfoKey,
                             RGKeyedArchive::archiveActivitySummary(*summary));
    // The graph entry is present but holds an archived null: this kind of bulletin carries no
    // graph data.
    bulletin.setContextValue(kRGCoachingAlertRequestGraphDataUserInfoKey,
                             RGKeyedArchive::archiveNull());
    // Goal types are passed on as they came, without checking their shape; a missing entry becomes
    // a null Value.
    const Value* goalTypes =
        get<Value>(request->userInfo(), kRGCoachingAlertRequestGoalTypesUserInfoKey);
    bulletin.setContextValue(kRGCoachingAlertRequestGoalTypesUserInfoKey,
                             goalTypes ? *goalTypes : Value());
    const auto text = RGActivityBulletinContentLocalizer::localizedDescriptionForFirstPeekcardType(
        type, VGUICopyUserFirstNameFromAddressBook(), Date::fromSystemClock(summary->_startDate()),
        summary, request->isWheelchairUser);
    // The description may be absent for a type, in which case the lower text is null and the
    // bulletin is still shown.
    bulletin.setContextValue(kRGCoachingAlertRequestLowerTextUserInfoKey, orNull(text));
    return bulletin;
}

// F.
std::optional<PWBulletinRequest>
RGFirstPeekcardSubsectionDataProvider::createFirstPeekcardForYesterdayWorkout(
    const RGCoachingAlertRequest* request) {
    PWBulletinRequest bulletin = makeBulletinRequest(request, 8);
    bulletin.setContextValue(kRGCoachingAlertRequestLowerTextUserInfoKey,
                             RGLocalizedString("Workout First Peekcard Message", ""));
    // The library hands the workout over already archived.
    const Data* workout =
        request
            ? get<Data>(request->userInfo(), kRGCoachingAlertRequestFirstPeekcardWorkoutUserInfoKey)
            : nullptr;
    // The workout bytes are copied through without being decoded, so presence is the only thing
    // checked here.
    if (!workout)
        return std::nullopt;
    bulletin.setContextValue(kRGCoachingAlertRequestFirstPeekcardWorkoutUserInfoKey, *workout);
    return bulletin;
}

// G.
void RGFirstPeekcardSubsectionDataProvider::addBulletins(
    std::vector<PWBulletinRequest> bulletins, std::optional<RGCoachingAlertRequest> request) {
    // The weak pointer lets the provider be destroyed while this block waits; the bulletins are
    // then dropped. The lambda is mutable so that the captured list can be moved on instead of
    // copied.
    std::weak_ptr<RGFirstPeekcardSubsectionDataProvider> weak = weak_from_this();
    bulletinQueue_->async([weak, bulletins = std::move(bulletins), request]() mutable {
        if (auto self = weak.lock())
            self->queueAddBulletins(std::move(bulletins), request);
    });
}

void RGFirstPeekcardSubsectionDataProvider::queueAddBulletins(
    std::vector<PWBulletinRequest> bulletins,
    const std::optional<RGCoachingAlertRequest>& request) {
    // Iterates over a copy because each removal erases from currentBulletinRequests_. The copy
    // also keeps b.recordID valid while the original element is destroyed.
    const std::vector<PWBulletinRequest> old = currentBulletinRequests_;
    for (const PWBulletinRequest& b : old) {
        VTLogCoaching().notice("%@ first removing old bulletin with recordID %@", kClassName,
                               b.recordID);
        queueRemoveBulletinWithRecordID(b.recordID);
    }
    // Replaced only after the removals, which look up the old entries and return the old response.
    // Filled before the timers are scheduled, because queueScheduleTimeout consults this list to
    // decide which earlier timers still matter.
    currentBulletinRequests_ = std::move(bulletins);
    auto d = delegate();
    // Without a request, as with the weekly trigger, there is no response to collect actions or to
    // return later.
    currentResponse_ =
        d && request ? d->preConfiguredResponseForRequest(*this, &*request) : std::nullopt;
    for (const PWBulletinRequest& b : currentBulletinRequests_) {
        if (d)
            d->addBulletin(*this, b);
        VTLogCoaching().notice("%@ Adding bulletin %@", kClassName, b.recordID);
        queueScheduleTimeout(b.recordID);
    }
}

void RGFirstPeekcardSubsectionDataProvider::queueScheduleTimeout(const std::string& recordID) {
    const double interval = timeoutInterval();
    VTLogCoaching().notice("%@ setting an alert timeout for %@", kClassName,
                           Date(now_().secondsSinceReference() + interval));
    std::weak_ptr<RGFirstPeekcardSubsectionDataProvider> weak = weak_from_this();
    // The timer gets the bulletin queue, where the removal has to run, and captures the record
    // identifier by value since the bulletin may be gone when it fires.
    auto timer = DRNPITimer::initWithFireInterval(
        interval, kTimeoutLeeway, kRGFirstPeekcardCoachingManagerIdentifier, bulletinQueue_,
        [weak, recordID] {
            auto self = weak.lock();
            if (!self)
                return;
            VTLogCoaching().notice("%@ bulletin with recordID %@ has timed out.", kClassName,
                                   recordID);
            self->queueRemoveBulletinWithRecordID(recordID);
        });
    // The timer it replaces still runs: it withdraws by record identifier when it fires. One
    // whose record identifier no longer stands would find nothing, so it goes.
    std::erase_if(replacedTimers_, [this](const ReplacedTimer& t) {
        const bool stands =
            std::any_of(currentBulletinRequests_.begin(), currentBulletinRequests_.end(),
                        [&](const PWBulletinRequest& b) { return b.recordID == t.recordID; });
        // A replaced timer is kept while it is scheduled and some current bulletin has its
        // identifier. For a pair sharing one identifier, scheduling the second leaves the first
        // one's timer running.
        if (stands && t.timer->isScheduled())
            return false;
        t.timer->cancel();
        return true;
    });
    // The timer being replaced is set aside together with its record identifier, which the check
    // above needs the next time a timeout is scheduled.
    if (timer_)
        replacedTimers_.push_back({timerRecordID_, timer_});
    timer_ = timer;
    timerRecordID_ = recordID;
    timer_->schedule();
}

double RGFirstPeekcardSubsectionDataProvider::timeoutInterval() const {
    if (const auto stored = RGStoredTimeoutInterval(kTimeoutDefault))
        return *stored;
    // The time is read once, so both terms use the same instant and the result cannot straddle
    // midnight. At 21:30 on an ordinary day it is 2.5 hours, or 9000 seconds.
    const Date now = now_();
    return RGStartOfTomorrow(now).secondsSinceReference() - now.secondsSinceReference();
}

// H.
void RGFirstPeekcardSubsectionDataProvider::queueRemoveBulletinWithRecordID(
    const std::string& recordID) {
    // Finds the first match only, so one call takes out one bulletin even if two share the
    // identifier. An unknown identifier is a quiet no-op, which lets a timer fire after its
    // bulletin was cleared.
    auto it = std::find_if(currentBulletinRequests_.begin(), currentBulletinRequests_.end(),
                           [&](const PWBulletinRequest& b) { return b.recordID == recordID; });
    if (it == currentBulletinRequests_.end())
        return;
    VTLogLegacy().notice("%@ removing bulletin with recordID %@", kClassName, recordID);
    // The delegate is told while the entry still exists, since it receives the bulletin itself;
    // the erase has to stay last because it invalidates the iterator.
    if (auto d = delegate())
        d->removeBulletin(*this, *it);
    queueReturnOrClearResponseForRecordID(recordID);
    if (timer_) {
        timer_->cancel();
        timer_.reset();
    }
    currentBulletinRequests_.erase(it);
}

// I.
void RGFirstPeekcardSubsectionDataProvider::queueReturnOrClearResponseForRecordID(
    const std::string& recordID) {
    // The response belongs to a bulletin when its UUID text equals the record identifier. For a
    // pair, the first removal returns the response and empties the member, so the second stops
    // here.
    if (!currentResponse_ || currentResponse_->uuid().string() != recordID) {
        VTLogLegacy().debug("%@ No response found for bulletin with recordID %@", kClassName,
                            recordID);
        return;
    }
    std::weak_ptr<RGFirstPeekcardSubsectionDataProvider> weak = weak_from_this();
    // The block takes its own copy of the response, so the member can be cleared right away and a
    // new request can store another before the main queue runs. The clock is copied too, so the
    // end date can be stamped without the provider.
    RGRingfeedMainQueue()->async(
        [weak, response = *currentResponse_, recordID, clock = now_]() mutable {
            VTLogLegacy().debug("%@ Returning response for recordID %@", kClassName, recordID);
            // The end date is the moment the response is handed back on the main queue, not the
            // moment the bulletin was removed.
            response.endDate = clock();
            auto self = weak.lock();
            auto d = self ? self->delegate() : nullptr;
            if (d)
                d->returnCoachingAlertResponse(*self, response);
        });
    currentResponse_.reset();
}

std::vector<PWBulletinRequest>
RGFirstPeekcardSubsectionDataProvider::bulletinsWithRequestParameters(
    const platform::bulletin::PWBulletinRequestParameters&, const std::optional<Date>&) {
    std::vector<PWBulletinRequest> out;
    // Waits for the work already queued, so the list reflects earlier adds and removals. It must
    // not be called from the bulletin queue itself: a serial queue would wait for its own current
    // block.
    bulletinQueue_->sync([&] { out = currentBulletinRequests_; });
    return out;
}

Value RGFirstPeekcardSubsectionDataProvider::clearedInfoForBulletins(
    const std::vector<PWBulletinRequest>& cleared, const Value&) {
    std::weak_ptr<RGFirstPeekcardSubsectionDataProvider> weak = weak_from_this();
    bulletinQueue_->async([weak, cleared] {
        auto self = weak.lock();
        if (!self)
            return;
        // One removal per cleared bulletin: of a pair sharing a record identifier, clearing
        // one leaves the other, though the host has withdrawn both.
        for (const PWBulletinRequest& b : cleared)
            self->queueRemoveBulletinWithRecordID(b.recordID);
    });
    // Returns an empty value at once; the removals happen later on the queue.
    return {};
}

void RGFirstPeekcardSubsectionDataProvider::coachingAlertDismissedWithAction(
    const RGCoachingAlertAction& action) {
    std::weak_ptr<RGFirstPeekcardSubsectionDataProvider> weak = weak_from_this();
    // Queued like the removals, so an action that arrives before a clear is recorded before the
    // response is copied out. An action for another record, or one arriving after the response was
    // returned, is ignored.
    bulletinQueue_->async([weak, action] {
        auto self = weak.lock();
        if (self && self->currentResponse_ &&
            self->currentResponse_->uuid().string() == action.recordID())
            self->currentResponse_->addAction(action);
    });
}

void RGFirstPeekcardSubsectionDataProvider::requestUITriggerWithRegistration(
    DRNSUITriggerRegistration&, const std::string& triggerName, const Dictionary&,
    const std::string&, Completion completion) {
    if (triggerName == RGAlertProviderUITriggerNameWeeklyGoal) {
        VTLogCoaching().notice("Spindra UI Trigger! Showing weekly summary.");
        showCoachingAlertRequest(nullptr, true);
        // Success means the request was accepted: the bulletin itself is added later, on the
        // bulletin queue.
        if (completion)
            completion(true, std::nullopt);
        return;
    }
    if (triggerName != RGAlertProviderUITriggerNameFirstPeekcard) {
        if (completion)
            completion(false, "Unsupported trigger type");
        return;
    }
    VTLogCoaching().notice(
        "Spindra UI Trigger! Showing first peekcard type yesterday two closed rings.");
    // Answered once, from the first loaded summary: the tester asked for one bulletin.
    auto model = std::make_shared<VGUIModel>(VTHealthStore::vgui_sharedHealthStoreForSpindra());
    // The handler can run more than once as the summary updates, and the shared atomic flag lets a
    // single call through.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<RGFirstPeekcardSubsectionDataProvider> weak = weak_from_this();
    model->startCurrentActivitySummaryQueryWithHandler(
        [weak, answered, completion](const VTActivitySummary& summary) {
            // Checked before the flag, so that a partly loaded summary does not use up the one
            // answer.
            if (summary._isDataLoading()) {
                VTLogCoaching().debug(
                    "Progress initially got an activity summary, but it isn't fully loaded");
                return;
            }
            auto self = weak.lock();
            if (!self || answered->exchange(true))
                return;
            self->showFakeYesterday(summary, completion);
        });
    // The query runs while its model lives: kept until the next trigger replaces it.
    bulletinQueue_->async([weak, model] {
        if (auto self = weak.lock())
            self->triggerModel_ = model;
    });
}

void RGFirstPeekcardSubsectionDataProvider::showFakeYesterday(const VTActivitySummary& today,
                                                              Completion completion) {
    Dictionary userInfo = fakeYesterdayUserInfo(today, now_());
    VTLogCoaching().debug("WUTrigger user info is %@", Value(userInfo));
    // The faked data travels as an ordinary request with a fresh UUID, so it is decoded and shown
    // by the same code as a real one. Its type 5 leads to the rings bulletin.
    const RGCoachingAlertRequest request(kRGFirstPeekcardCoachingManagerIdentifier, Uuid::random(),
                                         std::move(userInfo));
    // The local request may be passed by pointer because it is read during the call and copied
    // before the queue gets it.
    showCoachingAlertRequest(&request, true);
    if (completion)
        completion(true, std::nullopt);
}

Dictionary
RGFirstPeekcardSubsectionDataProvider::fakeYesterdayUserInfo(const VTActivitySummary& today,
                                                             Date now) {
    // Calendar arithmetic, not a subtraction of 86400 seconds, gives the right day when a clock
    // change makes it 23 or 25 hours long. At 09:00 on 10 March, yesterday is 9 March, starting at
    // its midnight and ending at midnight on 10 March.
    auto calendar = JXCalendar::currentCalendar();
    const Date yesterday = calendar->dateByAddingUnit(JXCalendarUnitDay, -1, now).value_or(now);
    const Date start = calendar->startOfDayForDate(yesterday);
    const Date end = RGStartOfTomorrow(yesterday);
    auto clock = [](Date d) {
        return std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::duration<double>(d.unixSeconds())));
    };
    // The copy keeps today's goals; only the day index, the dates and the three achieved amounts
    // are replaced, each amount computed from its own goal.
    VTActivitySummary copy = today;
    copy._setActivitySummaryIndex(VTActivitySummaryIndexForDate(clock(yesterday)));
    copy._setStartDate(clock(start));
    copy._setEndDate(clock(end));
    // The factors close two rings and leave one open: with goals of 12 hours, 30 minutes and 2000
    // kJ, the results are 12 hours (met), 25.5 minutes (short) and 2600 kJ (exceeded).
    copy.setVelbinStandHours(VTQuantity::quantityWithUnit(
        VTUnit::countUnit(),
        1.0 * today.velbinStandHoursGoal().doubleValueForUnit(VTUnit::countUnit())));
    copy.setVelbinExerciseTime(VTQuantity::quantityWithUnit(
        VTUnit::minuteUnit(),
        0.85 * today.velbinExerciseTimeGoal().doubleValueForUnit(VTUnit::minuteUnit())));
    copy.setActiveEnergyBurned(VTQuantity::quantityWithUnit(
        VTUnit::kilojouleUnit(),
        1.3 * today.activeEnergyBurnedGoal().doubleValueForUnit(VTUnit::kilojouleUnit())));
    // The keys and the archived form match what createRingsFirstPeekcard reads; a summary stored
    // any other way would yield no bulletin.
    return {
        {kRGCoachingAlertRequestActivitySummaryDataUserInfoKey,
         RGKeyedArchive::archiveActivitySummary(copy)},
        {kRGCoachingAlertRequestGoalTypesUserInfoKey, Array{int64_t(1), int64_t(2), int64_t(3)}},
        {kRGCoachingAlertRequestFirstPeekcardTypeUserInfoKey, int64_t(5)}};
}

Dictionary RGFirstPeekcardSubsectionDataProvider::demoWeeklySummaryInfo() {
    // The figures agree with one another and should be changed together: the seven daily totals
    // add up to 2031, and five of them (320, 290, 284, 312 and 306) reach the goal of 280.
    return {{kVTWeeklySummaryInfoMostRecentGoalKey, 280.0},
            {kVTWeeklySummaryInfoGoalAchievedCountKey, int64_t(5)},
            {kVTWeeklySummaryInfoTotalEnergyBurnKey, 2031.0},
            {kVTWeeklySummaryInfoTotalStepsKey, int64_t(32089)},
            {kVTWeeklySummaryInfoTotalDistanceKey, 23.6},
            {kVTWeeklySummaryInfoFlightsClimbedKey, int64_t(14)},
            {kVTWeeklySummaryInfoTotalBriskMinutesKey, int64_t(119)},
            {kVTWeeklySummaryInfoDailyTotalsKey,
             Array{320.0, 250.0, 290.0, 284.0, 312.0, 306.0, 269.0}}};
}

} // namespace ringfeed
