/*
 * Declares the navigation controller that moves between the getting-started flow and the activity
 * pages. It is the delegate of both the introduction and the metrics form, so the end of the flow
 * and the collected settings come back to this one object. The health store and the model enter
 * through the constructor and are held here beside the wheelchair cache.
 */
#pragma once

#include "activity/app/RGGSIntroViewController.h"
#include "activity/app/RGGSMetricsTableViewController.h"
#include "activity/app/RGRingkeeperRootViewController.h"
#include "platform/ui/ZUICNavigationController.h"

#include <memory>

namespace ringdial {

// The window's root for the app's life: a navigation stack holding either the
// getting-started flow (introduction, then perhaps metrics, levels and goal) or the activity
// pages alone.
class RGRingkeeperActualRootViewController : public platform::ui::ZUICNavigationController,
                                             public RGActivityGettingStartedDelegate,
                                             public RGActivitySetupDelegate {
public:
    RGRingkeeperActualRootViewController(std::shared_ptr<VTHealthStore> store,
                                         std::shared_ptr<VGUIModel> model);
    std::string className() const override { return "RGRingkeeperActualRootViewController"; }

    // Made on demand; dropped by presentGettingStarted.
    const std::shared_ptr<RGRingkeeperRootViewController>& activityViewController();
    // These two queries are const, so they cannot go through activityViewController(), which may
    // create the pages just by being asked.
    bool showingActivity() const;
    bool showingGettingStarted() const;
    void presentActivity();
    void presentGettingStarted();
    void updateActivitySummary(const RGSummary& summary, bool animated);
    bool shouldShowGoalSetup() const { return shouldShowGoalSetup_; }
    void setShouldShowGoalSetup(bool show) { shouldShowGoalSetup_ = show; }

    void viewControllerDidFinishGettingStartedFlow(RGGSIntroViewController& intro) override;
    // The settings arrive as a reference to the caller's pointer, so whoever needs them after the
    // call must copy the pointer.
    void viewControllerDidCollectActivitySettings(
        RGGSMetricsTableViewController& form,
        const std::shared_ptr<VGActivitySettingsController>& settings) override;

    // The reference follows the member and changes when the member is reassigned; copy the pointer
    // to hold on to one introduction.
    const std::shared_ptr<RGGSIntroViewController>& introViewController() const {
        return introViewController_;
    }
    // Whether an activity pages controller exists now, on the stack or not.
    bool hasActivityController() const { return activityController_ != nullptr; }
    const std::shared_ptr<VTWheelchairUseCharacteristicCache>&
    wheelchairCharacteristicCache() const {
        return wheelchairCache_;
    }

private:
    const std::shared_ptr<VGActivitySettingsController>& settingsController();
    std::shared_ptr<RGRingkeeperActualRootViewController> self();

    std::shared_ptr<RGGSIntroViewController> introViewController_;
    std::shared_ptr<RGRingkeeperRootViewController> activityController_;
    std::shared_ptr<VGActivitySettingsController> settingsController_;
    std::shared_ptr<VTHealthStore> healthStore_;
    std::shared_ptr<VGUIModel> model_;
    // Kept apart from activityController_, so it exists even while there is no pages controller.
    RGSummary lastActivitySummary_;
    std::shared_ptr<VTWheelchairUseCharacteristicCache> wheelchairCache_;
    bool shouldShowGoalSetup_ = false;
};

} // namespace ringdial
