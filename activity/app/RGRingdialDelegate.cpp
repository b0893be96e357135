/*
 * Runs the activity app's shell from launch to snapshot. Launch builds the store, the model and
 * the root controller, then starts one summary query whose results reach
 * _updateUIForNewActivitySummary on the main queue. That method picks the screen, remembers the
 * summary and lets go of the launch assertion; privacy changes, activations and day changes feed
 * it again with the remembered or a zeroed summary. In demo mode the model is never built, and the
 * null model_ turns the query and URL handling off. Callbacks that touch the delegate hold it
 * weakly, so it must be owned by a shared_ptr before launch.
 */
#include "activity/app/RGRingdialDelegate.h"

#include "activity/app/RGLocalizedString.h"
#include "activity/app/RGRingdialLog.h"
#include "activity/app/RGRingdialNames.h"
#include "platform/app/OTShowActivityRequest.h"
#include "platform/app/OVOrvidRequestSucceededResponse.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Date.h"
#include "platform/health/HealthRecordReader.h"
#include "platform/health/RQClient.h"
#include "platform/health/VGUISharedApplication.h"
#include "platform/health/VGUISwitches.h"
#include "platform/notify/Notify.h"
#include "platform/ui/WUImageView.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/ZUICResources.h"

#include <chrono>

namespace ringdial {

using namespace platform::app;
using platform::dispatch::MainQueue;

namespace {

platform::Clock::Duration seconds(double s) {
    return std::chrono::duration_cast<platform::Clock::Duration>(std::chrono::duration<double>(s));
}

// A missing key and a value that is not a number both read as 0, so callers cannot tell them from
// an explicit 0 and treat 0 as "use the default".
int64_t integerOption(const platform::Dictionary& options, const std::string& key) {
    auto it = options.find(key);
    return it != options.end() && it->second.isNumber() ? it->second.asInt() : 0;
}

// Logs the index and the loading state only, not the health values. A null summary is allowed.
std::string describe(const RGSummary& summary) {
    if (!summary)
        return "(null)";
    return "<VTActivitySummary index=" + std::to_string(summary->_activitySummaryIndex()) +
           (summary->_isDataLoading() ? " loading>" : ">");
}

} // namespace

RGRingdialDelegate::~RGRingdialDelegate() {
    // The token stays at -1 until registerForPrivacyChanges runs, which demo mode never reaches,
    // so a negative value means there is nothing to cancel.
    if (privacyToken_ >= 0)
        notify_cancel(privacyToken_);
    platform::notify::NotificationCenter::defaultCenter().removeObserver(timeChangeObserver_);
    if (summaryQueryToken_ && model_)
        model_->stopCurrentActivitySummaryQueryForClientToken(*summaryQueryToken_);
}

// Null when there is no application yet or when its delegate is of another class, so callers have
// to check.
RGRingdialDelegate* RGRingdialDelegate::shared() {
    auto* app = WUApplication::sharedApplication();
    return app ? dynamic_cast<RGRingdialDelegate*>(app->delegate()) : nullptr;
}

// The preference is read once and the answer kept for the life of the delegate. A call made while
// app_ is still null would store false for good, which is why the launch methods set app_ before
// asking.
bool RGRingdialDelegate::_slidecastModeEnabled() {
    if (!slidecastMode_)
        slidecastMode_ = app_ && app_->standardUserDefaults().boolForKey(kEnableSlidecastModeKey);
    return *slidecastMode_;
}

// Cached on first use like the demo switch; it picks between the 5 and the 480 second snapshot
// interval.
bool RGRingdialDelegate::shortResumeTimeout() {
    if (!shortResumeTimeout_)
        shortResumeTimeout_ =
            app_ && app_->standardUserDefaults().boolForKey(kShortResumeTimeoutKey);
    return *shortResumeTimeout_;
}

// Maps the identifier of each of the five quantity kinds to the same 60 seconds. Launch hands the
// map to the model before the query starts.
std::map<std::string, double> RGRingdialDelegate::_defaultCollectionIntervals() const {
    std::map<std::string, double> intervals;
    for (auto kind :
         {VTQuantityKind::ActiveEnergyBurned, VTQuantityKind::StepCount, VTQuantityKind::PushCount,
          VTQuantityKind::FlightsClimbed, VTQuantityKind::DistanceWalkingRunning})
        intervals[VTQuantityTypeIdentifierForKind(kind)] = kCollectionIntervalSeconds;
    return intervals;
}

bool RGRingdialDelegate::applicationWillFinishLaunching(WUApplication& app,
                                                        const platform::Dictionary&) {
    // Has to come before _slidecastModeEnabled(), which reads the defaults through app_ and caches
    // what it finds.
    app_ = &app;
    willFinishRan_ = true;
    if (!_slidecastModeEnabled()) {
        RGLog().notice("[Ringkeeper] Taking Activating Assertion to prevent premature snapshot");
        // Kept until the first call of _updateUIForNewActivitySummary invalidates it. Demo mode
        // takes none, because no summary would ever arrive there to end it.
        activatingUIAssertion_ = std::make_unique<DRNSActivatingUIAssertion>();
    }
    return true;
}

// Puts one still picture the size of the screen in the window. No store, model or query stands
// behind it.
void RGRingdialDelegate::showDemoScreen(WUApplication& app) {
    RGLog().notice("Showing static rings for slidecast mode");
    auto screen = std::make_shared<platform::ui::WUViewController>();
    screen->title = RGLocalizedString("Activity", "Activity");
    auto rings =
        std::make_shared<platform::ui::WUImageView>(platform::ui::ZUICResources::imageNamed(
            "activity_static_rings", RGMainBundlePath(), true, true));
    rings->setFrame(platform::ui::WUScreen::bounds());
    screen->view()->addSubview(rings);
    app.window().setRootViewController(screen);
}

bool RGRingdialDelegate::applicationDidFinishLaunching(WUApplication& app,
                                                       const platform::Dictionary& options) {
    // The launcher has one launch call: the first half runs here when it did not run before.
    if (!willFinishRan_)
        applicationWillFinishLaunching(app, options);
    app_ = &app;
    // The observer can outlive a strong reference to the delegate, so it locks a weak one each
    // time and does nothing once the delegate is gone.
    std::weak_ptr<RGRingdialDelegate> weak = weak_from_this();
    timeChangeObserver_ = platform::notify::NotificationCenter::defaultCenter().addObserver(
        WUApplicationSignificantTimeChangeNotification, [weak](const platform::Dictionary&) {
            if (auto self = weak.lock(); self && self->app_)
                self->applicationSignificantTimeChange(*self->app_);
        });
    // 1. The window.
    app.window().setFrame(platform::ui::WUScreen::bounds());
    app.window().setBackgroundColor(platform::ui::WUColor::black());
    // 2. Presentation demo mode shows a picture and nothing else.
    if (_slidecastModeEnabled()) {
        // Leaves before model_ is created. Later activations and URLs then find a null model_ and
        // return early.
        showDemoScreen(app);
        return true;
    }
    // 3.
    isFitnessTrackingEnabled_ = false;
    // Both flags start at the value that makes the first summary consult the switches: tracking is
    // taken as off and the explanation as needed until proved otherwise.
    needsActivityRingExplanation_ = true;
    // 4.
    healthStore_ = std::make_shared<VTHealthStore>();
    // The order of the following steps matters: the model needs the store, the root controller
    // needs both, and the collection intervals are set before the query is started.
    model_ = std::make_shared<VGUIModel>(healthStore_);
    VGUISharedApplication().setHealthStore(healthStore_);
    // 5.
    model_->setCurrentActivitySummaryQueryCollectionIntervalOverrides(
        _defaultCollectionIntervals());
    // 6.
    app.window().setRootViewController(_activityRootViewController());
    // 7.
    app.setSnapshotDelegate(weak_from_this());
    // 8.
    _startEnergyBurnedGoalQuery();
    // 9.
    kdebug_trace(kTraceDidFinishLaunching, 0, 0, 0, 0);
    // 10.
    registerForPrivacyChanges();
    return true;
}

// The registration writes its token into privacyToken_, which the destructor cancels. The handler
// runs on the main queue and shows the last summary again, which may still be null if none has
// arrived.
void RGRingdialDelegate::registerForPrivacyChanges() {
    std::weak_ptr<RGRingdialDelegate> weak = weak_from_this();
    notify_register_dispatch(kVTRinglorePrivacyPreferencesChangedNotification, &privacyToken_,
                             MainQueue::shared(), [weak](int) {
                                 auto self = weak.lock();
                                 if (!self)
                                     return;
                                 RGLog().notice("Privacy preferences changed, updating UI");
                                 self->_updateUIForNewActivitySummary(self->lastActivitySummary_);
                             });
}

// Created on first use and kept, so healthStore_ and model_ must be set by then. Code that must
// not create the controller as a side effect tests activityRootViewController_ directly instead.
const std::shared_ptr<RGRingkeeperActualRootViewController>&
RGRingdialDelegate::_activityRootViewController() {
    if (!activityRootViewController_)
        activityRootViewController_ =
            std::make_shared<RGRingkeeperActualRootViewController>(healthStore_, model_);
    return activityRootViewController_;
}

const std::shared_ptr<VGUIAppDisabledViewController>&
RGRingdialDelegate::_fitnessTrackingDisabledViewController() {
    if (!trackingDisabledViewController_)
        trackingDisabledViewController_ = std::make_shared<VGUIAppDisabledViewController>(
            RGLocalizedString("Activity", "Activity"), 0);
    return trackingDisabledViewController_;
}

// Safe to repeat: with a query already running, the start method opens no second one and only
// shows the last summary again.
void RGRingdialDelegate::applicationDidBecomeActive(WUApplication&) {
    _startEnergyBurnedGoalQuery();
    notify_post(kRGRingdialLaunchNotification);
}

void RGRingdialDelegate::applicationWillResignActive(WUApplication&) {
    // prepareForSnapshot measures from this moment to decide whether the wearer has been away long
    // enough to go back to the rings.
    lastActiveTime_ = platform::Clock::now();
}

void RGRingdialDelegate::applicationSignificantTimeChange(WUApplication&) {
    _didReceiveSignificantTimeChangeNotification();
}

// Keeps at most one query open, with summaryQueryToken_ as the mark that one is running. A second
// call replays the last summary, if there is one, instead of starting another.
void RGRingdialDelegate::_startEnergyBurnedGoalQuery() {
    if (!model_)
        return;
    if (summaryQueryToken_) {
        if (lastActivitySummary_) {
            std::weak_ptr<RGRingdialDelegate> weak = weak_from_this();
            // Queued rather than called directly, so the update runs after the current callback
            // has returned. It reads lastActivitySummary_ at that later time and so picks up a
            // newer summary if one came in between.
            MainQueue::shared()->async([weak] {
                if (auto self = weak.lock())
                    self->_updateUIForNewActivitySummary(self->lastActivitySummary_);
            });
        }
        return;
    }
    std::weak_ptr<RGRingdialDelegate> weak = weak_from_this();
    summaryQueryToken_ =
        model_->startCurrentActivitySummaryQueryWithHandler([weak](const VTActivitySummary& s) {
            if (weak.expired())
                return;
            // The handler is given only a reference, so the summary is copied into shared
            // ownership to live until the queued block has run.
            auto summary = std::make_shared<const VTActivitySummary>(s);
            RGLog().notice("Received current activity summary: %@", describe(summary));
            if (summary->_isDataLoading())
                return; // a placeholder changes nothing
            // Delegate state and views are changed on the main queue, whichever thread the model
            // calls the handler on.
            MainQueue::shared()->async([weak, summary] {
                if (auto self = weak.lock())
                    self->_updateUIForNewActivitySummary(summary);
            });
        });
}

void RGRingdialDelegate::_stopEnergyBurnedGoalQuery() {
    if (summaryQueryToken_ && model_)
        model_->stopCurrentActivitySummaryQueryForClientToken(*summaryQueryToken_);
    // Clearing the token is what lets the next start open a new query; with the old token left in
    // place it would only replay the last summary.
    summaryQueryToken_.reset();
}

// Chooses the screen for a summary, which may be null, and is the one place that stores
// lastActivitySummary_. With tracking off the disabled screen is shown and the root controller is
// not touched. Otherwise a zero energy goal or a pending explanation leads to getting started, and
// anything else to the activity pages.
void RGRingdialDelegate::_updateUIForNewActivitySummary(const RGSummary& summary) {
    std::shared_ptr<platform::ui::WUViewController> screen;
    // The switch is read only while the flag is false; once tracking has been seen on, later
    // summaries skip the read.
    if (!isFitnessTrackingEnabled_)
        isFitnessTrackingEnabled_ = VGUIIsFitnessTrackingEnabled();
    if (!isFitnessTrackingEnabled_) {
        screen = _fitnessTrackingDisabledViewController();
    } else {
        // Starts true and can only drop to false here. It drops when no explanation is needed or
        // when one has already been shown, and the switches are not asked again after that.
        if (needsActivityRingExplanation_)
            needsActivityRingExplanation_ =
                VGUINeedsActivityRingExplanation() && !VGUIHasPresentedRingExplanation();
        // A null summary does not count as a zero goal, so a missing summary alone does not start
        // goal set-up.
        const bool goalIsZero = summary && summary->activeEnergyBurnedGoal()._isZero();
        auto& root = *_activityRootViewController();
        if (goalIsZero || needsActivityRingExplanation_) {
            root.presentGettingStarted();
            root.setShouldShowGoalSetup(goalIsZero);
        } else if (!root.showingActivity()) {
            // Reached only when the pages are not already in front, since presenting again would
            // dismiss whatever the wearer has open over them.
            root.presentActivity();
        }
        // In the background the views are left alone. The summary is still stored below, and
        // finishSnapshot draws it when the system asks for a picture.
        if (app_ && app_->applicationState() == WUApplicationState::Background) {
            RGLog().notice("App is backgrounded, not updating UI for current summary");
        } else {
            RGLog().notice("App is foreground, updating UI for current summary");
            root.updateActivitySummary(summary, true);
        }
        screen = _activityRootViewController();
    }
    lastActivitySummary_ = summary;
    // Compared first so that repeated summaries do not install the same root controller again.
    if (app_ && app_->window().rootViewController() != screen)
        app_->window().setRootViewController(screen);
    // A first screen has now been chosen, even if it is the disabled one, so the launch snapshot
    // need not be held back any longer. Later summaries repeat the call on the same object.
    if (activatingUIAssertion_)
        activatingUIAssertion_->invalidate();
}

// Goes back to the wearer's own data first and then scrolls, because the index refers to tiles of
// that page. Only the scroll may be animated.
void RGRingdialDelegate::showInActivityPages(unsigned index, bool animated) {
    auto& pages = _activityRootViewController()->activityViewController();
    pages->returnToMyActivityDataAnimated(false);
    pages->scrollToActivityPageIndex(index, animated);
}

// Returns true for every URL, including hosts it does not know. A "setup" URL changes no screen:
// it only notes whom to call back, and didCompleteSetup uses the note later. For example, host
// "setup" with callback-app=stridelog stores kStridelogCallbackURL, while any other value stores
// nothing.
bool RGRingdialDelegate::applicationOpenURL(WUApplication&, const JXURL& url, const std::string&) {
    if (!model_)
        return true; // demo mode has no pages
    if (url.host() == "setup") {
        for (const auto& [name, value] : url.queryItems())
            if (name == "callback-app" && value == "stridelog") {
                setupCallback_ = kStridelogCallbackURL;
                break;
            }
    } else if (url.host() == "overview") {
        RGLog().notice("opening to overview");
        showInActivityPages(kRingsTileIndex, false);
    } else if (url.host() == "steps") {
        RGLog().notice("opening to steps");
        showInActivityPages(kStepsTileIndex, false);
    }
    return true;
}

void RGRingdialDelegate::didCompleteSetup() {
    if (setupCallback_) {
        if (auto url = JXURL::URLWithString(*setupCallback_); url && app_ && app_->canOpenURL(*url))
            app_->openURL(*url, {}, {});
        // Cleared whether or not the URL could be opened, so a later set-up does not call the same
        // app again.
        setupCallback_.reset();
    }
    auto& root = *_activityRootViewController();
    root.presentActivity();
    // presentActivity shows the summary the root controller last saw, which lags behind when
    // summaries came in while the app was in the background. This passes on the delegate's newer
    // one.
    root.updateActivitySummary(lastActivitySummary_, true);
}

// Tasks are answered only while the activity pages are in front, so a request cannot pull the
// wearer out of getting started.
void RGRingdialDelegate::_applicationHandleOrvidTask(WUApplication&,
                                                     const std::shared_ptr<OTTask>& task) {
    if (!task || !activityRootViewController_)
        return;
    auto request = std::dynamic_pointer_cast<OTShowActivityRequest>(task->request());
    if (!request || !activityRootViewController_->showingActivity())
        return; // left uncompleted
    // View 1 with data type 0 goes to tile 7, the steps; view 1 with data type 2, or view 0 with
    // any type, goes to tile 1, the first ring detail.
    const unsigned index = request->view() == 1 && request->dataType() == 0
                               ? kStepsTileIndex
                               : kFirstRingDetailTileIndex;
    showInActivityPages(index, true);
    task->completeWithResponse(std::make_shared<OVOrvidRequestSucceededResponse>(request));
}

// Shows empty rings at once instead of yesterday's totals, then opens a new query. The old query
// is stopped first, which also clears the token the start method checks.
void RGRingdialDelegate::_didReceiveSignificantTimeChangeNotification() {
    if (_slidecastModeEnabled()) {
        RGLog().notice("[Ringkeeper] Ignoring significant time change event due to preference.");
        return;
    }
    _stopEnergyBurnedGoalQuery();
    if (lastActivitySummary_) {
        RGLog().notice("[Ringkeeper] Resetting rings on significant time change event");
        // Works on a copy, because the stored summary is shared and const. Goals are carried over:
        // 350 of 500 kilocalories becomes 0 of 500, so the goal test in
        // _updateUIForNewActivitySummary does not mistake the reset for a missing goal.
        auto reset = std::make_shared<VTActivitySummary>(*lastActivitySummary_);
        reset->setActiveEnergyBurned(VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), 0));
        reset->setVelbinExerciseTime(VTQuantity::quantityWithUnit(VTUnit::minuteUnit(), 0));
        reset->setVelbinStandHours(VTQuantity::quantityWithUnit(VTUnit::countUnit(), 0));
        reset->setStepCount(VTQuantity::quantityWithUnit(VTUnit::countUnit(), 0));
        reset->_setPushCount(VTQuantity::quantityWithUnit(VTUnit::countUnit(), 0));
        reset->_setBreathingDuration(VTQuantity::quantityWithUnit(VTUnit::secondUnit(), 0));
        reset->setDistanceWalkingRunning(VTQuantity::quantityWithUnit(VTUnit::meterUnit(), 0));
        _updateUIForNewActivitySummary(reset);
    }
    _startEnergyBurnedGoalQuery();
}

// Posts the begin notice, works out the next stale date, returns to the rings after a long absence
// and passes on to finishSnapshot, which posts the matching end notice.
void RGRingdialDelegate::prepareForSnapshot(
    std::function<void(const ZUICSnapshotContext&)> completion) {
    platform::notify::NotificationCenter::defaultCenter().post(
        VTGLViewSnapshottingWillBeginNotification);
    // One interval serves both as the age at which the new snapshot goes stale and as the absence
    // after which the page goes back to the rings. With 480, leaving the app 60 seconds ago keeps
    // the current page, and leaving it 600 seconds ago scrolls to tile 0.
    const double interval =
        shortResumeTimeout() ? kShortSnapshotStaleSeconds : kSnapshotStaleSeconds;
    // The stale date needs wall-clock time as seconds since 1970, while the absence below is a
    // difference between two readings of Clock::now().
    const double next =
        std::chrono::duration<double>(platform::Clock::wallNow().time_since_epoch()).count() +
        interval;
    RGLog().notice("In prepare for snapshot, next snapshot date is: %@",
                   platform::Date::fromUnix(next).iso8601());
    // Never having resigned active counts as long ago.
    const bool expired =
        !lastActiveTime_ ||
        std::chrono::duration<double>(platform::Clock::now() - *lastActiveTime_).count() > interval;
    if (expired && activityRootViewController_) {
        RGLog().notice("snapshotIsExpired, forcing scroll to three rings");
        activityRootViewController_->activityViewController()->scrollToActivityPageIndex(
            kRingsTileIndex, false);
    }
    ZUICSnapshotContext context;
    context.staleDate = next;
    context.atPeekcardable = expired;
    if (app_ && app_->applicationState() == WUApplicationState::Background) {
        RGLog().notice("App state is backgrounded, delaying snapshot completion to wait for the "
                       "most recent summary");
        std::weak_ptr<RGRingdialDelegate> weak = weak_from_this();
        // Gives the running query 1.5 seconds to deliver a newer summary. finishSnapshot reads
        // lastActivitySummary_ only after the wait, so whatever arrived meanwhile is what gets
        // drawn.
        MainQueue::shared()->after(seconds(kBackgroundSnapshotDelaySeconds),
                                   [weak, context, completion] {
                                       if (auto self = weak.lock())
                                           self->finishSnapshot(context, completion);
                                   });
    } else {
        RGLog().notice("App state is not background, immediately completing snapshot");
        finishSnapshot(context, std::move(completion));
    }
}

void RGRingdialDelegate::finishSnapshot(
    ZUICSnapshotContext context, std::function<void(const ZUICSnapshotContext&)> completion) {
    RGLog().notice("Snapshot coalescing window finished, updating UI");
    // Needed because background summaries are stored without being drawn. It is not animated, so
    // the new values are set directly for the picture.
    if (activityRootViewController_)
        activityRootViewController_->updateActivitySummary(lastActivitySummary_, false);
    // The completion runs in a later turn of the main queue, after the update above has returned,
    // and the end notice goes out just before it. An empty completion is allowed.
    MainQueue::shared()->async([context, completion] {
        RGLog().notice("Executing completion handler for ZUICSnapshotContext");
        platform::notify::NotificationCenter::defaultCenter().post(
            VTGLViewSnapshottingDidEndNotification);
        if (completion)
            completion(context);
    });
}

// The name is stored before a test is started, because both runners read it back from
// currentTestName_. Unknown names return false but are stored as well.
bool RGRingdialDelegate::applicationRunTest(WUApplication& app, const std::string& name,
                                            const platform::Dictionary& options) {
    setCurrentTestName(name);
    if (name == kScrollTestName) {
        _runFullScrollTestWithOptions(options, app);
        return true;
    }
    if (name == kPushRingswapDataTestName) {
        _runPushRingswapDataTestWithOptions(options, app);
        return true;
    }
    return false;
}

void RGRingdialDelegate::_runFullScrollTestWithOptions(const platform::Dictionary& options,
                                                       WUApplication&) {
    RGLog().notice("[Ringkeeper] Running scroll test with options %@",
                   platform::Value(options).description());
    int64_t iterations = integerOption(options, "iterations");
    int64_t offset = integerOption(options, "offset");
    // Zero stands for "not given": options holding only iterations=3 run 3 iterations with an
    // offset of 20.
    if (iterations == 0)
        iterations = 1;
    if (offset == 0)
        offset = 20;
    std::weak_ptr<RGRingdialDelegate> weak = weak_from_this();
    // The name is copied so that a later test cannot change it before the queued block runs. The
    // root controller is checked inside the block for the same reason.
    const std::string test = currentTestName_;
    MainQueue::shared()->async([weak, test, iterations, offset] {
        auto self = weak.lock();
        if (!self || !self->activityRootViewController_)
            return;
        self->activityRootViewController_->activityViewController()
            ->scrollView()
            ->_performScrollTestToBottom(test, int(iterations), double(offset));
    });
}

void RGRingdialDelegate::_runPushRingswapDataTestWithOptions(const platform::Dictionary& options,
                                                             WUApplication& app) {
    RGLog().notice("[Ringkeeper] Running push activity sharing data test with options %@",
                   platform::Value(options).description());
    RQClient client(healthStore_);
    const std::string test = currentTestName_;
    // Reported before the push begins, so the start always precedes the finished or failed report.
    app.startedTest(test);
    WUApplication* application = &app;
    client.pushFakeActivityDataToAllFriendsWithCompletion(
        [application, test](bool success, std::optional<platform::Error> error) {
            auto failure = error ? error->description() : std::string();
            // The error is reduced to its text, with a separate flag for its presence, so an error
            // with an empty description still fails the test. Success counts only without an
            // error; failure without one is reported with empty text.
            MainQueue::shared()->async([application, test, success, failure, failed = bool(error)] {
                if (success && !failed)
                    application->finishedTest(test);
                else
                    application->failedTest(test, failure);
            });
        });
}

} // namespace ringdial
