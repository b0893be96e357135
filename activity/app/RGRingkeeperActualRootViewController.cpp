/*
 * Switches one navigation stack between the activity pages and the getting-started flow. Each
 * present method replaces the whole stack and then drops the other side's controller, so that side
 * starts afresh next time. The last summary is kept here and handed to the pages when they are
 * shown. A finished introduction leads either to the pages or, when a goal is missing, through the
 * metrics form to the choice of activity level.
 */
#include "activity/app/RGRingkeeperActualRootViewController.h"

#include "activity/app/QGVActivityLevelViewController.h"
#include "platform/health/VGUIActivityLevels.h"
#include "platform/health/VGUISharedApplication.h"
#include "platform/health/VGUISwitches.h"

namespace ringdial {

// The cache is made from healthStore_ because store has already been moved from, so healthStore_
// must be declared before wheelchairCache_.
RGRingkeeperActualRootViewController::RGRingkeeperActualRootViewController(
    std::shared_ptr<VTHealthStore> store, std::shared_ptr<VGUIModel> model)
    : healthStore_(std::move(store)), model_(std::move(model)),
      wheelchairCache_(VTWheelchairUseCharacteristicCache::create(healthStore_)) {}

std::shared_ptr<RGRingkeeperActualRootViewController> RGRingkeeperActualRootViewController::self() {
    return std::static_pointer_cast<RGRingkeeperActualRootViewController>(shared_from_this());
}

// Creates the pages on first use and again after getting started has dropped them.
const std::shared_ptr<RGRingkeeperRootViewController>&
RGRingkeeperActualRootViewController::activityViewController() {
    if (!activityController_) {
        activityController_ = RGRingkeeperRootViewController::create(model_, wheelchairCache_);
        activityController_->setStatusBarNavUIDisabled(true);
    }
    return activityController_;
}

// Looks at the bottom of the stack, so it stays true with other screens pushed on top. Existing
// pages are not enough: updateActivitySummary can create them while the introduction is showing.
bool RGRingkeeperActualRootViewController::showingActivity() const {
    return activityController_ && !viewControllers().empty() &&
           viewControllers().front() == activityController_;
}

bool RGRingkeeperActualRootViewController::showingGettingStarted() const {
    return introViewController_ && !viewControllers().empty() &&
           viewControllers().front() == introViewController_;
}

void RGRingkeeperActualRootViewController::presentActivity() {
    if (presentedViewController())
        dismissViewControllerAnimated(false);
    setViewControllers({activityViewController()}, false);
    // The pages may have just been created and know no summary yet.
    activityViewController()->updateActivitySummary(lastActivitySummary_, true);
    introViewController_.reset();
}

void RGRingkeeperActualRootViewController::presentGettingStarted() {
    for (const auto& c : viewControllers())
        if (introViewController_ && c == introViewController_)
            return; // repeated summaries do not restart the flow
    if (!introViewController_) {
        introViewController_ =
            std::make_shared<RGGSIntroViewController>(healthStore_, wheelchairCache_);
        // The pointer refers to the delegate interface but shares ownership with this controller.
        introViewController_->setDelegate(
            std::shared_ptr<RGActivityGettingStartedDelegate>(self(), this));
        introViewController_->setStatusBarNavUIDisabled(true);
    }
    setViewControllers({introViewController_}, false);
    activityController_.reset();
}

// Stored before it is passed on, so presentActivity can show it again later.
void RGRingkeeperActualRootViewController::updateActivitySummary(const RGSummary& summary,
                                                                 bool animated) {
    lastActivitySummary_ = summary;
    activityViewController()->updateActivitySummary(summary, animated);
}

const std::shared_ptr<VGActivitySettingsController>&
RGRingkeeperActualRootViewController::settingsController() {
    if (!settingsController_)
        settingsController_ = std::make_shared<VGActivitySettingsController>(healthStore_);
    // Repeated on every call, so a reused controller is filled from the existing characteristics
    // again.
    settingsController_->populateExistingCharacteristics();
    return settingsController_;
}

void RGRingkeeperActualRootViewController::viewControllerDidFinishGettingStartedFlow(
    RGGSIntroViewController&) {
    // Recorded before moving on, so the next summary no longer asks for the explanation.
    VGUISetHasPresentedRingExplanation();
    // The flag comes from the delegate, which sets it when the energy goal is zero.
    if (!shouldShowGoalSetup_) {
        presentActivity();
        return;
    }
    auto form = std::make_shared<RGGSMetricsTableViewController>(settingsController());
    form->setDelegate(std::shared_ptr<RGActivitySetupDelegate>(self(), this));
    pushViewController(form, true);
}

void RGRingkeeperActualRootViewController::viewControllerDidCollectActivitySettings(
    RGGSMetricsTableViewController&,
    const std::shared_ptr<VGActivitySettingsController>& settings) {
    // Whether the characteristics were saved is not looked at: set-up goes on regardless.
    settings->commmitWithError(nullptr);
    // Reads the values just entered in the form, which is why it follows the commit.
    const double bmr =
        VGUICalculateBMR(settings->biologicalSex(), settings->weight(), settings->leanBodyMass(),
                         settings->height(), settings->dateOfBirth(), settings->wheelchairUse());
    auto levels = std::make_shared<QGVActivityLevelViewController>();
    // Without a formatting manager the level screen is still pushed, but no levels are set on it.
    if (auto formatting = VGUISharedApplication().formattingManager()) {
        const auto offered = VGUIActivityLevelsForBMR(*formatting, bmr);
        levels->setActivityLevels({offered.begin(), offered.end()});
    }
    pushViewController(levels, true);
}

} // namespace ringdial
