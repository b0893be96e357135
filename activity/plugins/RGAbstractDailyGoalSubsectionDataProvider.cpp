/*
 * Turns a coaching request into a bulletin by a chain of steps on one serial queue. A request
 * becomes the current state and starts a summary query; each loaded summary, and the graph when a
 * single goal is shown, leads back to the same readiness check, which renders and then adds or
 * modifies the bulletin through the delegate. Callbacks hold weak pointers and hop onto the queue
 * before touching state, so methods whose names begin with "queue" must run there. Replacement,
 * timeout, clearing, an empty goal list and a failed configuration all end in
 * queueFinishCurrentRequest.
 */
#include "activity/plugins/RGAbstractDailyGoalSubsectionDataProvider.h"

#include "activity/plugins/RGActivitySummaryRingfeed.h"
#include "activity/plugins/RGFitnessDailyGoalModel.h"
#include "activity/plugins/RGRingfeedBundle.h"
#include "activity/plugins/RGRingfeedMainQueue.h"
#include "platform/bulletin/PWBulletinHost.h"
#include "platform/coaching/RGCoachingConstants.h"
#include "platform/coaching/RGKeyedArchive.h"
#include "platform/coaching/VGTypicalDayActivityModel.h"
#include "platform/coaching/VTDispatchQueueName.h"
#include "platform/coaching/VTLogging.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/JXCalendar.h"
#include "platform/health/VGActivitySettingsController.h"

#include <cmath>
#include <set>

namespace ringfeed {

using namespace platform;
using platform::bulletin::PWBulletinRequest;

namespace {

// Caps the list of withdrawn identifiers, so it does not grow for as long as the provider lives.
constexpr size_t kRemembered = 50;

Date wallNow() {
    return Date::fromSystemClock(Clock::wallNow());
}

// The goal types of a request's user info; anything but goal-type numbers counts as absent.
std::vector<int64_t> goalTypesFrom(const Dictionary& userInfo) {
    // A list holding 2, 7 and a string gives just 2. Order and duplicates are kept, and a missing
    // list gives an empty result.
    std::vector<int64_t> out;
    if (const Array* list = get<Array>(userInfo, kRGCoachingAlertRequestGoalTypesUserInfoKey))
        for (const Value& v : *list)
            if (v.isInteger() && v.asInt() >= 0 && v.asInt() <= 4)
                out.push_back(v.asInt());
    return out;
}

Array goalTypeArray(const std::vector<int64_t>& types) {
    Array out;
    for (int64_t t : types)
        out.push_back(t);
    return out;
}

// Accepts a real or an integer, so 50 and 50.0 both give 50.0. An infinite or NaN real counts as
// absent, which keeps it out of the arithmetic on goals.
std::optional<double> numberFrom(const Dictionary& d, const char* key) {
    if (const double* real = get<double>(d, key))
        return std::isfinite(*real) ? std::optional<double>(*real) : std::nullopt;
    if (auto integer = get<int64_t>(d, key))
        return double(*integer);
    return std::nullopt;
}

// Writes the same list into the bulletin and the pending response, so that the two agree on what
// was shown. Without a response the bulletin alone is changed.
void showGoalTypes(RGDailyGoalRequestState& state, const std::vector<int64_t>& shown) {
    state.bulletinRequest.setContextValue(kRGCoachingAlertRequestGoalTypesUserInfoKey,
                                          goalTypeArray(shown));
    if (state.response)
        state.response->setUserInfo(
            {{kRGCoachingAlertResponseGoalTypesUserInfoKey, goalTypeArray(shown)}});
}

} // namespace

// The queue's name is built from className_, not from the parameter, which has been moved from by
// then. This relies on className_ being declared before bulletinQueue_ in the class, since members
// are initialised in that order.
RGAbstractDailyGoalSubsectionDataProvider::RGAbstractDailyGoalSubsectionDataProvider(
    std::string className, ModelFactory makeModel, DateSource now)
    : className_(std::move(className)), makeModel_(std::move(makeModel)),
      now_(now ? std::move(now) : DateSource(wallNow)),
      bulletinQueue_(dispatch::Queue::serial(VTDispatchQueueName(className_, "bulletinQueue"))) {}

RGAbstractDailyGoalSubsectionDataProvider::~RGAbstractDailyGoalSubsectionDataProvider() = default;

// Creates the model on first use and keeps it for later requests. Nothing locks model_, so this
// must be called on the bulletin queue.
RGDailyGoalModel& RGAbstractDailyGoalSubsectionDataProvider::queueModel() {
    if (!model_) {
        model_ = makeModel_ ? makeModel_() : std::make_shared<RGFitnessDailyGoalModel>();
        VTLogCoaching().debug("Instantiated new model: %@", model_->description());
    }
    return *model_;
}

// Takes the goal types from the user info and lets the request's forced flag stand for the
// override. There are no trigger parameters on this path, so the summary is used with its real
// values.
void RGAbstractDailyGoalSubsectionDataProvider::showCoachingAlertRequest(
    const RGCoachingAlertRequest& request) {
    VTLogCoaching().debug("%@ received coaching alert request %@", className_,
                          Value(request.dictionary()));
    showAlertForGoalTypes(goalTypesFrom(request.userInfo()), request.forced, std::nullopt, request);
}

// Does no work on the caller's thread beyond logging and queueing. The provider must be owned by a
// shared_ptr: otherwise weak_from_this gives an empty pointer and the queued block does nothing.
void RGAbstractDailyGoalSubsectionDataProvider::showAlertForGoalTypes(
    std::vector<int64_t> goalTypes, bool overrideRecommendation,
    std::optional<Dictionary> triggerParams, std::optional<RGCoachingAlertRequest> alertRequest) {
    VTLogCoaching().info("%@ showing alert for goal types %@", className_,
                         Value(goalTypeArray(goalTypes)));
    std::weak_ptr<RGAbstractDailyGoalSubsectionDataProvider> weak = weak_from_this();
    bulletinQueue_->async([weak, goalTypes, overrideRecommendation, triggerParams, alertRequest] {
        if (auto self = weak.lock())
            self->queueStartRequest(goalTypes, overrideRecommendation, triggerParams, alertRequest);
    });
}

// A.
void RGAbstractDailyGoalSubsectionDataProvider::queueStartRequest(
    std::vector<int64_t> goalTypes, bool force, std::optional<Dictionary> triggerParams,
    std::optional<RGCoachingAlertRequest> request) {
    // The old request is finished before the new state exists, so its queries stop, its bulletin
    // is withdrawn and its response is sent before anything of the new one starts.
    if (currentRequestState_) {
        VTLogCoaching().info("%@ removing previous bulletin request %@", className_,
                             currentRequestState_->bulletinRequest.recordID);
        queueFinishCurrentRequest();
    }
    auto state = std::make_shared<RGDailyGoalRequestState>();
    const RGCoachingAlertRequest* r = request ? &*request : nullptr;
    // Without a delegate the response stays absent and the bulletin request keeps its default
    // contents.
    if (auto d = delegate()) {
        state->response = d->preConfiguredResponseForRequest(*this, r);
        state->bulletinRequest = d->preConfiguredBulletinForAlertRequest(*this, r);
    }
    state->overrideRecommendation = force;
    state->specifiedGoalTypes = std::move(goalTypes);
    state->triggerParams = std::move(triggerParams);
    if (r) {
        state->isWheelchairUser = r->isWheelchairUser;
        const Dictionary& info = r->userInfo();
        if (const Date* d = get<Date>(info, kRGCoachingAlertRequestFirstWristOnDateTodayInfoKey))
            state->firstWristOnDateToday = *d;
        if (const std::string* e =
                get<std::string>(info, kRGCoachingAlertRequestProgressEventIdentifierUserInfoKey))
            state->progressEventIdentifier = *e;
        state->progressAverageCalorieBurnedSoFar = numberFrom(
            info, kRGCoachingAlertRequestMorningUpdateAverageValueAtThisPointUserInfoKey);
    }
    // The state must become current before its summaries are handled, because the readiness check
    // drops a state that is not the current one.
    currentRequestState_ = state;
    queueObserveActivitySummary(state);
}

// Starts the query whose token queueFinishCurrentRequest later stops. The handler holds the
// provider and the state weakly, so a running query keeps neither of them alive.
void RGAbstractDailyGoalSubsectionDataProvider::queueObserveActivitySummary(const State& state) {
    std::weak_ptr<RGAbstractDailyGoalSubsectionDataProvider> weak = weak_from_this();
    std::weak_ptr<RGDailyGoalRequestState> weakState = state;
    state->bulletinToken = queueModel().startCurrentActivitySummaryQuery(
        [weak, weakState](const VTActivitySummary& s) {
            // A partly loaded summary is dropped; the request stays as it is until a later call
            // brings a loaded one.
            if (s._isDataLoading()) {
                VTLogCoaching().debug(
                    "Progress initially got an activity summary, but it isn't fully loaded");
                return;
            }
            auto self = weak.lock();
            if (!self)
                return;
            // The handler may run on another thread, so the summary is carried over to the
            // bulletin queue, and both pointers are locked again there because either object may
            // have gone in the meantime.
            self->bulletinQueue_->async([weak, weakState, s] {
                auto me = weak.lock();
                auto state = weakState.lock();
                if (me && state)
                    me->queueSummaryArrived(s, state);
            });
        });
}

// B.
void RGAbstractDailyGoalSubsectionDataProvider::queueSummaryArrived(VTActivitySummary summary,
                                                                    const State& state) {
    // Trigger parameters replace the real progress with a share of each goal. The change is made
    // on this method's own copy of the summary, before it is stored and archived, so that
    // rendering and the bulletin's data agree.
    if (state->triggerParams) {
        const Dictionary& p = *state->triggerParams;
        if (auto percent = numberFrom(p, "percent")) {
            // With a percent of 50 the factor is 0.5, so a stand goal of 12 hours gives 6 hours
            // and an exercise goal of 30 minutes gives 15.
            const double f = *percent / 100;
            summary.setVelbinStandHours(VTQuantity::quantityWithUnit(
                VTUnit::countUnit(),
                f * summary.velbinStandHoursGoal().doubleValueForUnit(VTUnit::countUnit())));
            summary.setVelbinExerciseTime(VTQuantity::quantityWithUnit(
                VTUnit::minuteUnit(),
                f * summary.velbinExerciseTimeGoal().doubleValueForUnit(VTUnit::minuteUnit())));
            summary.setActiveEnergyBurned(VTQuantity::quantityWithUnit(
                VTUnit::kilojouleUnit(),
                f * summary.activeEnergyBurnedGoal().doubleValueForUnit(VTUnit::kilojouleUnit())));
        }
        if (const bool* wheelchair = get<bool>(p, "wheelchair"))
            state->isWheelchairUser = *wheelchair;
    }
    state->activitySummary = summary;
    state->bulletinRequest.setContextValue(kRGCoachingAlertRequestActivitySummaryDataUserInfoKey,
                                           RGKeyedArchive::archiveActivitySummary(summary));
    state->activitySummaryDataLoaded = true;
    queueAddOrUpdateBulletinWhenReady(state);
}

// C.
void RGAbstractDailyGoalSubsectionDataProvider::queueAddOrUpdateBulletinWhenReady(
    const State& state) {
    // Reached both from a new summary and from a new graph. A block queued for a request that has
    // since been replaced or finished stops here, since its state is no longer the current one.
    if (state != currentRequestState_ || !state->activitySummaryDataLoaded ||
        !state->activitySummary)
        return;
    // An override shows the specified types as they are and bypasses the subclass's choice.
    const std::vector<int64_t> shown =
        state->overrideRecommendation
            ? state->specifiedGoalTypes
            : goalTypesToShowFromRequestedGoalTypes(
                  state->specifiedGoalTypes, *state->activitySummary, state->firstWristOnDateToday);
    auto calendar = JXCalendar::currentCalendar();
    const Date now = now_();
    const Date startOfToday = calendar->startOfDayForDate(now);
    // Adds a calendar day and takes its start instead of adding 86400 seconds, as a day on which
    // the clocks change is not that long.
    const Date startOfTomorrow = calendar->startOfDayForDate(
        calendar->dateByAddingUnit(JXCalendarUnitDay, 1, startOfToday).value_or(now));
    // Nothing to show ends the request: the response is marked as failed first, because finishing
    // copies it for the main queue.
    if (shown.empty()) {
        VTLogCoaching().notice("%@ No goals to show, removing bulletin", className_);
        if (state->response)
            state->response->failed = true;
        queueFinishCurrentRequest();
        return;
    }
    if (!queueStartGraphIfNeeded(state, shown, startOfToday, startOfTomorrow))
        return;
    queueRender(state, shown, startOfToday, startOfTomorrow);
}

// C.3, C.6 and C.7: whether rendering may go on now.
bool RGAbstractDailyGoalSubsectionDataProvider::queueStartGraphIfNeeded(
    const State& state, const std::vector<int64_t>& shown, Date startOfToday,
    Date startOfTomorrow) {
    // A graph goes with exactly one specific goal. Two or more types, or the type for all goals,
    // are rendered without waiting for one.
    const bool needsGraph = shown.size() == 1 && shown[0] != kRGGoalTypeAll;
    const bool changed = state->lastShownGoalTypes && *state->lastShownGoalTypes != shown;
    if (!needsGraph)
        return true;
    // The running query already serves these types, so it is kept. The result is false until its
    // first graph has arrived, and queueGraphArrived then runs the readiness check again.
    if (state->graphDataQuery && !changed)
        return state->graphDataLoaded;
    VTLogCoaching().notice("%@ Data loaded/changed; %@ graph and goal types %@ at %@. ", className_,
                           "should show", changed ? "changed" : "unchanged",
                           Value(goalTypeArray(shown)));
    // The goal has changed, so the old query is stopped and its graph replaced by an archived
    // null. Otherwise the bulletin would carry the former goal's graph until the new one arrives.
    if (state->graphDataQuery)
        queueModel().stopGraphQuery(state->graphDataQuery);
    state->graphDataLoaded = false;
    state->bulletinRequest.setContextValue(kRGCoachingAlertRequestGraphDataUserInfoKey,
                                           RGKeyedArchive::archiveNull());
    state->lastShownGoalTypes = shown;
    showGoalTypes(*state, shown);
    // Makes the next render go through even if the summary itself has hardly changed.
    state->goalTypeChangedSinceLastBulletinNotification = true;

    // D.
    const int64_t goalType = shown[0];
    std::weak_ptr<RGAbstractDailyGoalSubsectionDataProvider> weak = weak_from_this();
    std::weak_ptr<RGDailyGoalRequestState> weakState = state;
    // The handler needs the query's identifier, which is known only once startGraphQuery has
    // returned. The shared number is filled in below, and the block that reads it cannot run
    // earlier, because the serial queue is still busy with this method.
    auto query = std::make_shared<uint64_t>(0);
    state->graphDataQuery = queueModel().startGraphQuery(
        startOfToday, startOfTomorrow, kGraphBucketSizeInSeconds,
        [weak, weakState, goalType, query](const Array& move, const Array& exercise,
                                           const Array& stand) {
            Array chosen = goalType == kRGGoalTypeMove       ? move
                           : goalType == kRGGoalTypeExercise ? exercise
                           : goalType == kRGGoalTypeStand    ? stand
                                                             : Array{};
            auto self = weak.lock();
            if (!self)
                return;
            self->bulletinQueue_->async([weak, weakState, query, chosen] {
                auto me = weak.lock();
                auto state = weakState.lock();
                if (me && state)
                    me->queueGraphArrived(state, *query, chosen);
            });
        });
    *query = state->graphDataQuery;
    // Rendering has to wait for the graph; its arrival starts the readiness check anew.
    return false;
}

void RGAbstractDailyGoalSubsectionDataProvider::queueGraphArrived(const State& state,
                                                                  uint64_t query, Array graph) {
    // A graph queued before its query was stopped or replaced carries an old identifier and is
    // dropped. Zero means that no query is running, so it never matches.
    if (state->graphDataQuery != query || query == 0)
        return;
    state->bulletinRequest.setContextValue(kRGCoachingAlertRequestGraphDataUserInfoKey,
                                           RGKeyedArchive::archiveGraph(graph));
    state->graphDataLoaded = true;
    queueAddOrUpdateBulletinWhenReady(state);
}

// C.8 to C.13.
void RGAbstractDailyGoalSubsectionDataProvider::queueRender(const State& state,
                                                            const std::vector<int64_t>& shown,
                                                            Date startOfToday,
                                                            Date startOfTomorrow) {
    const VTActivitySummary& summary = *state->activitySummary;
    // The comparison gets just the goal types on show, so the caller's choice of types decides
    // which changes count.
    const std::set<int64_t> compared(shown.begin(), shown.end());
    auto units = formattingManager() ? formattingManager()->unitManager() : nullptr;
    // The first summary of a request counts as noticeable. Later ones are compared with the last
    // one rendered, and without a unit manager they do not count as different.
    const bool noticeable =
        !state->lastSeenActivitySummary ||
        (units && RGActivitySummaryRingfeed::isNoticeablyDifferent(*state->lastSeenActivitySummary,
                                                                   summary, compared, *units));
    // Spares the bulletin an update when nothing worth showing has changed. A changed goal type or
    // an override passes regardless.
    if (!noticeable && !state->goalTypeChangedSinceLastBulletinNotification &&
        !state->overrideRecommendation)
        return;

    VGActivitySettingsController settings(queueModel().healthStore());
    settings.populateExistingCharacteristics();
    VGTypicalDayActivityModel typical(startOfToday, startOfTomorrow, weak_from_this());
    // The model must receive the summary before it is asked about the walk and the streak below.
    typical.handleUpdatedCurrentActivitySummary(summary);
    // Stays 0 when no walk is suggested. Otherwise seconds are rounded up to whole minutes, so 610
    // seconds become 11, and a walk of that length is not too short.
    int64_t minutesToWalk = 0;
    if (typical.shouldSuggestWalkWithActivitySettingsController(settings))
        minutesToWalk = int64_t(std::ceil(
            typical.briskWalkTimeToCompleteMoveGoalWithAcitivitySettingsController(settings) /
            60.0));

    // Records what is being rendered as the basis for the next comparison. Small changes therefore
    // add up: each new summary is measured against the last rendered one, not against the last one
    // received.
    state->lastSeenActivitySummary = summary;
    state->lastShownGoalTypes = shown;
    state->goalTypeChangedSinceLastBulletinNotification = false;
    state->hasCurrentMoveStreak = typical.willCompletingMoveRingEarnStreakAchievement();
    showGoalTypes(*state, shown);

    // The subclass fills the bulletin here. If it cannot, the response is marked as failed and the
    // request ends, which also withdraws a bulletin posted by an earlier render.
    if (configureBulletinRequest(state->bulletinRequest, summary, shown, state->triggerParams,
                                 state->isWheelchairUser, state->progressEventIdentifier,
                                 state->progressAverageCalorieBurnedSoFar, minutesToWalk,
                                 state->hasCurrentMoveStreak)) {
        willShowBulletinRequest(state->bulletinRequest, summary, shown);
        queueAddOrUpdateCurrentBulletin();
        return;
    }
    if (state->response)
        state->response->failed = true;
    queueFinishCurrentRequest();
}

// E.
void RGAbstractDailyGoalSubsectionDataProvider::queueAddOrUpdateCurrentBulletin() {
    const State& state = currentRequestState_;
    if (!state)
        return;
    const std::string& recordID = state->bulletinRequest.recordID;
    // An identifier that has been withdrawn is not posted again while it is among those
    // remembered.
    if (std::find(removedOldBulletinRecordIDs_.begin(), removedOldBulletinRecordIDs_.end(),
                  recordID) != removedOldBulletinRecordIDs_.end()) {
        VTLogCoaching().error(
            "Trying to re-add bulletin %@ that we already removed! PLEASE FILE A FENNET.",
            recordID);
        return;
    }
    auto d = delegate();
    if (!state->havePostedBulletinRequest) {
        VTLogCoaching().info("%@ adding new bulletin with recordID %@", className_, recordID);
        // Set on the first post, so later renders modify the bulletin instead of adding a second
        // one, and finishing knows that there is one to withdraw.
        state->havePostedBulletinRequest = true;
        double interval = 0, leeway = 0;
        std::string service;
        // The timer is armed once, with the first post. Later modifications do not extend it: with
        // an interval of 600 seconds the request ends about ten minutes after posting, however
        // often it was updated.
        if (getBulletinExpirationInterval(interval, leeway, service)) {
            VTLogCoaching().info("%@ setting an alert timeout for %@", className_,
                                 Date(now_().secondsSinceReference() + interval));
            std::weak_ptr<RGAbstractDailyGoalSubsectionDataProvider> weak = weak_from_this();
            std::weak_ptr<RGDailyGoalRequestState> weakState = state;
            state->timer = DRNPITimer::initWithFireInterval(interval, leeway, service,
                                                            bulletinQueue_, [weak, weakState] {
                                                                if (auto self = weak.lock())
                                                                    self->queueTimedOut(weakState);
                                                            });
            state->timer->schedule();
        }
        if (d)
            d->addBulletin(*this, state->bulletinRequest);
        return;
    }
    // A bulletin on screen is left alone. The new contents stay in the state's bulletin request
    // and go out with the next modification that is let through.
    if (platform::bulletin::PWBulletinHost::shared().areModifiesSuppressedForRecordID(recordID)) {
        VTLogCoaching().info(
            "%@ not modifying pre-existing bulletin with recordID %@ because it's currently "
            "visible",
            className_, recordID);
        return;
    }
    VTLogCoaching().info("%@ modifying pre-existing bulletin with recordID %@", className_,
                         recordID);
    if (d)
        d->modifyBulletin(*this, state->bulletinRequest);
}

// F.
void RGAbstractDailyGoalSubsectionDataProvider::queueTimedOut(
    const std::weak_ptr<RGDailyGoalRequestState>& weakState) {
    auto state = weakState.lock();
    VTLogCoaching().notice("%@ bulletin with recordID %@ has timed out.", className_,
                           state ? state->bulletinRequest.recordID : std::string());
    // A timer that belonged to an earlier request must not end the one that has replaced it.
    if (state && state == currentRequestState_)
        queueFinishCurrentRequest();
}

// G.
void RGAbstractDailyGoalSubsectionDataProvider::queueFinishCurrentRequest() {
    // The local copy keeps the state alive until the end of the method, when the member is reset.
    // With no current request the call does nothing, so repeated calls are harmless.
    State state = currentRequestState_;
    if (!state)
        return;
    const std::string recordID = state->bulletinRequest.recordID;
    VTLogCoaching().info("%@ removing bulletin with recordID %@", className_, recordID);
    // Zero marks a stopped query. The remembered summary and goal types are cleared with it, as
    // they describe what that query delivered.
    if (state->bulletinToken) {
        VTLogCoaching().debug("%@ stopping query for token %@ in model %@", className_,
                              state->bulletinToken, queueModel().description());
        queueModel().stopCurrentActivitySummaryQuery(state->bulletinToken);
        state->bulletinToken = 0;
        state->lastSeenActivitySummary.reset();
        state->lastShownGoalTypes.reset();
    }
    if (state->graphDataQuery) {
        VTLogCoaching().debug("%@ stopping graph data query %@ in model %@", className_,
                              state->graphDataQuery, queueModel().description());
        queueModel().stopGraphQuery(state->graphDataQuery);
        state->graphDataQuery = 0;
    }
    auto d = delegate();
    // A request that ended before its first post has nothing to withdraw, and its identifier is
    // not remembered.
    if (state->havePostedBulletinRequest) {
        if (d)
            d->removeBulletin(*this, state->bulletinRequest);
        queueRemember(recordID);
    }
    if (state->timer) {
        state->timer->cancel();
        state->timer.reset();
    }
    if (state->response) {
        std::weak_ptr<RGAbstractDailyGoalSubsectionDataProvider> weak = weak_from_this();
        // The block owns a copy of the response, since the state's own is reset right after. The
        // end date is read when the block runs on the main queue, and nothing is returned if the
        // provider has gone by then.
        RGRingfeedMainQueue()->async([weak, d, response = *state->response, recordID,
                                      name = className_, clock = now_]() mutable {
            VTLogCoaching().debug("%@ Returning response for recordID %@", name, recordID);
            response.endDate = clock();
            auto self = weak.lock();
            if (self && d)
                d->returnCoachingAlertResponse(*self, response);
        });
        state->response.reset();
    } else {
        VTLogCoaching().debug("%@ No response found for bulletin with recordID %@", className_,
                              recordID);
    }
    // From here on, blocks still queued for this state fail the test against the current request.
    currentRequestState_.reset();
}

void RGAbstractDailyGoalSubsectionDataProvider::queueRemember(const std::string& recordID) {
    // The newest goes to the back, so the 51st identifier pushes out the oldest.
    removedOldBulletinRecordIDs_.push_back(recordID);
    if (removedOldBulletinRecordIDs_.size() > kRemembered)
        removedOldBulletinRecordIDs_.pop_front();
}

std::vector<PWBulletinRequest>
RGAbstractDailyGoalSubsectionDataProvider::bulletinsWithRequestParameters(
    const platform::bulletin::PWBulletinRequestParameters&, const std::optional<Date>&) {
    std::vector<PWBulletinRequest> out;
    // Waits for the queued work before it, so the copy reflects a settled state. Calling this from
    // the bulletin queue would deadlock, as a serial queue cannot wait for itself.
    bulletinQueue_->sync([&] {
        if (currentRequestState_ && currentRequestState_->havePostedBulletinRequest)
            out.push_back(currentRequestState_->bulletinRequest);
    });
    return out;
}

// Returns an empty value at once; the request is finished later on the bulletin queue. Bulletins
// that do not match the posted one are ignored.
Value RGAbstractDailyGoalSubsectionDataProvider::clearedInfoForBulletins(
    const std::vector<PWBulletinRequest>& cleared, const Value&) {
    std::weak_ptr<RGAbstractDailyGoalSubsectionDataProvider> weak = weak_from_this();
    bulletinQueue_->async([weak, cleared] {
        auto self = weak.lock();
        if (!self)
            return;
        for (const auto& b : cleared) {
            // Refers to the member itself, so once a match has finished the request, the remaining
            // entries find it null and are skipped.
            const State& state = self->currentRequestState_;
            if (state && state->havePostedBulletinRequest &&
                b.recordID == state->bulletinRequest.recordID)
                self->queueFinishCurrentRequest();
        }
    });
    return {};
}

// Adds the action to the pending response, which is sent when the request finishes. An action that
// comes after that finds no response and is dropped.
void RGAbstractDailyGoalSubsectionDataProvider::coachingAlertDismissedWithAction(
    const RGCoachingAlertAction& action) {
    std::weak_ptr<RGAbstractDailyGoalSubsectionDataProvider> weak = weak_from_this();
    bulletinQueue_->async([weak, action] {
        auto self = weak.lock();
        if (!self || !self->currentRequestState_ || !self->currentRequestState_->response)
            return;
        auto& response = *self->currentRequestState_->response;
        // The action's record identifier is matched against the response's UUID, not against the
        // bulletin's recordID.
        if (response.uuid().string() == action.recordID())
            response.addAction(action);
    });
}

std::vector<std::string> RGAbstractDailyGoalSubsectionDataProvider::removedOldBulletinRecordIDs() {
    std::vector<std::string> out;
    bulletinQueue_->sync([&] {
        out.assign(removedOldBulletinRecordIDs_.begin(), removedOldBulletinRecordIDs_.end());
    });
    return out;
}

// By default the requested types are shown unchanged, whatever the summary says.
std::vector<int64_t>
RGAbstractDailyGoalSubsectionDataProvider::goalTypesToShowFromRequestedGoalTypes(
    const std::vector<int64_t>& requested, const VTActivitySummary&, const std::optional<Date>&) {
    return requested;
}

// The default fills nothing, so a subclass that does not override it has its requests end as
// failed at their first render.
bool RGAbstractDailyGoalSubsectionDataProvider::configureBulletinRequest(
    PWBulletinRequest&, const VTActivitySummary&, const std::vector<int64_t>&,
    const std::optional<Dictionary>&, bool, const std::optional<std::string>&,
    const std::optional<double>&, int64_t, bool) {
    return false;
}

// By default there is no timeout: no timer is made, and the outputs are left untouched.
bool RGAbstractDailyGoalSubsectionDataProvider::getBulletinExpirationInterval(double&, double&,
                                                                              std::string&) {
    return false;
}

} // namespace ringfeed
