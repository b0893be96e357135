/*
 * Keeps the shell's state between application callbacks, mostly as values whose absence has a
 * meaning: no query token means no query is running, no model means launch has not built one or
 * demo mode is on. The public read-only accessors report this state without changing it, while the
 * underscored methods further down do the work and may create controllers or cache preferences.
 * The application has to deliver its launch call first, since that sets app_ and everything built
 * from it.
 */
#pragma once

#include "activity/app/RGRingkeeperActualRootViewController.h"
#include "activity/app/VGUIAppDisabledViewController.h"
#include "platform/app/WUApplication.h"
#include "platform/dispatch/Clock.h"
#include "platform/homescreen/DRNSActivatingUIAssertion.h"
#include "platform/notify/NotificationCenter.h"

#include <memory>
#include <optional>

namespace ringdial {

// The activity app's shell: owns the store and the fitness model, runs the one query of
// today's summary and on each summary puts the disabled screen, the getting-started flow or
// the activity pages in the window; answers URLs, the voice assistant, snapshots, time
// changes, privacy changes and the test harness.
class RGRingdialDelegate : public platform::app::WUApplicationDelegate,
                           public platform::app::WUSnapshotDelegate,
                           public std::enable_shared_from_this<RGRingdialDelegate> {
public:
    // Eight minutes, in seconds. It sets both the stale date of a snapshot and the absence that
    // sends the page back to the rings.
    static constexpr double kSnapshotStaleSeconds = 480;
    // Takes the place of the 480 seconds when the ShortResumeTimeout preference is on.
    static constexpr double kShortSnapshotStaleSeconds = 5;
    // How long a background snapshot waits for a fresher summary before it is drawn.
    static constexpr double kBackgroundSnapshotDelaySeconds = 1.5;
    static constexpr double kCollectionIntervalSeconds = 60;

    RGRingdialDelegate() = default;
    ~RGRingdialDelegate() override;
    // The shared application's delegate, when it is this class.
    static RGRingdialDelegate* shared();

    // Not an override: applicationDidFinishLaunching calls it when nobody has done so earlier, and
    // willFinishRan_ keeps it from running twice in that case.
    bool applicationWillFinishLaunching(platform::app::WUApplication& app,
                                        const platform::Dictionary& options);
    bool applicationDidFinishLaunching(platform::app::WUApplication& app,
                                       const platform::Dictionary& options) override;
    void applicationDidBecomeActive(platform::app::WUApplication&) override;
    void applicationWillResignActive(platform::app::WUApplication&) override;
    void applicationSignificantTimeChange(platform::app::WUApplication&);
    bool applicationOpenURL(platform::app::WUApplication&, const platform::app::JXURL& url,
                            const std::string& source) override;
    bool applicationRunTest(platform::app::WUApplication& app, const std::string& name,
                            const platform::Dictionary& options) override;
    void _applicationHandleOrvidTask(platform::app::WUApplication&,
                                     const std::shared_ptr<platform::app::OTTask>& task) override;
    void prepareForSnapshot(
        std::function<void(const platform::app::ZUICSnapshotContext&)> completion) override;
    // The move-goal editor saved the first goal.
    void didCompleteSetup();

    const std::shared_ptr<VGUIModel>& model() const { return model_; }
    const std::shared_ptr<VTHealthStore>& healthStore() const { return healthStore_; }
    // Plain storage for callers; the shell's choice of screen does not depend on it.
    bool goalChangeIsUserInitiated() const { return goalChangeIsUserInitiated_; }
    void setGoalChangeIsUserInitiated(bool v) { goalChangeIsUserInitiated_ = v; }
    const std::string& currentTestName() const { return currentTestName_; }
    void setCurrentTestName(std::string name) { currentTestName_ = std::move(name); }

    // What the shell holds, for looking at.
    const RGSummary& lastActivitySummary() const { return lastActivitySummary_; }
    const std::optional<std::string>& setupCallbackURLString() const { return setupCallback_; }
    // The assertion object is kept after it is invalidated, so its own state is asked as well as
    // the pointer. False in demo mode, where none is taken.
    bool isHoldingActivatingAssertion() const {
        return activatingUIAssertion_ && activatingUIAssertion_->isHeld();
    }
    bool isFitnessTrackingEnabled() const { return isFitnessTrackingEnabled_; }
    bool needsActivityRingExplanation() const { return needsActivityRingExplanation_; }
    bool summaryQueryRunning() const { return summaryQueryToken_.has_value(); }
    // May be null and creates nothing, unlike _activityRootViewController(), which builds the
    // controller on first call.
    const std::shared_ptr<RGRingkeeperActualRootViewController>& activityRoot() const {
        return activityRootViewController_;
    }
    const std::shared_ptr<VGUIAppDisabledViewController>& disabledScreen() const {
        return trackingDisabledViewController_;
    }

    bool _slidecastModeEnabled();
    std::map<std::string, double> _defaultCollectionIntervals() const;
    const std::shared_ptr<RGRingkeeperActualRootViewController>& _activityRootViewController();
    const std::shared_ptr<VGUIAppDisabledViewController>& _fitnessTrackingDisabledViewController();
    void _startEnergyBurnedGoalQuery();
    void _stopEnergyBurnedGoalQuery();
    // Accepts null, which happens when a privacy change arrives before the first summary. Call it
    // on the main queue.
    void _updateUIForNewActivitySummary(const RGSummary& summary);
    void _didReceiveSignificantTimeChangeNotification();

private:
    bool shortResumeTimeout();
    void showDemoScreen(platform::app::WUApplication& app);
    void registerForPrivacyChanges();
    void finishSnapshot(platform::app::ZUICSnapshotContext context,
                        std::function<void(const platform::app::ZUICSnapshotContext&)> completion);
    void showInActivityPages(unsigned index, bool animated);
    void _runFullScrollTestWithOptions(const platform::Dictionary& options,
                                       platform::app::WUApplication& app);
    void _runPushRingswapDataTestWithOptions(const platform::Dictionary& options,
                                             platform::app::WUApplication& app);

    // Not owned. Null until launch, so methods that can run without it check first.
    platform::app::WUApplication* app_ = nullptr;
    std::shared_ptr<VTHealthStore> healthStore_;
    std::shared_ptr<VGUIModel> model_;
    // Set exactly while a query is open, and passed back to the model to stop it.
    std::optional<VGUIClientToken> summaryQueryToken_;
    // The last summary handled, zeroed copies after a day change included. Placeholders that are
    // still loading never get here.
    RGSummary lastActivitySummary_;
    // Set by a "setup" URL and used up by the next didCompleteSetup.
    std::optional<std::string> setupCallback_;
    std::shared_ptr<VGUIAppDisabledViewController> trackingDisabledViewController_;
    // Created on first use. Snapshots, voice tasks and the scroll test skip their work on the
    // pages while it is null.
    std::shared_ptr<RGRingkeeperActualRootViewController> activityRootViewController_;
    std::unique_ptr<DRNSActivatingUIAssertion> activatingUIAssertion_;
    // Empty until the app first resigns active; a snapshot then treats the absence as already
    // long.
    std::optional<platform::Clock::TimePoint> lastActiveTime_;
    // Falls to false once and is not raised again after launch.
    bool needsActivityRingExplanation_ = true;
    bool isFitnessTrackingEnabled_ = false;
    bool goalChangeIsUserInitiated_ = false;
    bool willFinishRan_ = false;
    std::string currentTestName_;
    // Three states: not read yet, off or on. The same holds for shortResumeTimeout_, so changing
    // either preference takes effect at the next launch.
    std::optional<bool> slidecastMode_;
    std::optional<bool> shortResumeTimeout_;
    // Negative means not registered, which the destructor relies on.
    int privacyToken_ = -1;
    platform::notify::NotificationCenter::Token timeChangeObserver_ = 0;
};

} // namespace ringdial
