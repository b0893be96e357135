/*
 * Hosts the goal editor and saves the goal confirmed in it. There are two modes: adjusting an
 * existing goal, which is counted in the statistics and then dismissed, and choosing the first
 * goal, which completes set-up through the app delegate. In both, the view calls
 * didSetFirstWeeklyGoal, which saves first and then records and leaves.
 */
#include "activity/app/QGVAdjustAcceptViewController.h"

#include "activity/app/RGLocalizedString.h"
#include "activity/app/RGRingdialDelegate.h"
#include "platform/dispatch/Clock.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/stats/TYClient.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/ZUICStatusBarItem.h"

namespace ringdial {

using namespace platform::ui;

namespace {

constexpr const char* kAdjustedValueKey = "com.velbin.ringkeeper.calorieGoal.manuallyAdjustedValue";
constexpr const char* kAdjustmentCountKey =
    "com.velbin.ringkeeper.calorieGoal.manualAdjustmentCount";
constexpr const char* kAdjustmentDownKey = "com.velbin.ringkeeper.calorieGoal.manualAdjustmentDown";
constexpr const char* kAdjustmentUpKey = "com.velbin.ringkeeper.calorieGoal.manualAdjustmentUp";
constexpr const char* kInitialValueKey = "com.velbin.ringkeeper.calorieGoal.initialValue";
constexpr const char* kSetupCompleteKey = "com.velbin.ringkeeper.setup.complete";

} // namespace

QGVAdjustAcceptViewController::~QGVAdjustAcceptViewController() {
    // Null if viewDidLoad never ran, as registration happens only there.
    if (titleTapObserver_)
        platform::notify::NotificationCenter::defaultCenter().removeObserver(titleTapObserver_);
}

void QGVAdjustAcceptViewController::loadView() {
    // The view picks its texts from the mode while it is built, so the mode must be set before the
    // view loads.
    auto view = QGVAdjustAcceptView::initAsAdjustment(isGoalAdjustment_, WUScreen::bounds());
    view->delegate = std::static_pointer_cast<QGVAdjustAcceptViewController>(shared_from_this());
    setView(view);
}

void QGVAdjustAcceptViewController::viewDidLoad() {
    auto& item = zuic_applicationStatusBarItem();
    item.titleColor = WUColor::white();
    item.title = isGoalAdjustment_ ? RGLocalizedString("Cancel", "Cancel")
                                   : RGLocalizedString("Move Goal", "Move Goal");
    item.interactiveTitle = true;
    // Held weakly, so the observer does not keep the controller alive and the destructor can
    // remove it.
    std::weak_ptr<WUViewController> weak = weak_from_this();
    titleTapObserver_ = platform::notify::NotificationCenter::defaultCenter().addObserver(
        ZUICStatusBarTitleTappedNotification, [weak](const platform::Dictionary&) {
            if (auto self = std::static_pointer_cast<QGVAdjustAcceptViewController>(weak.lock()))
                self->_cancelButtonPressed();
        });
}

void QGVAdjustAcceptViewController::viewDidAppear(bool) {
    adjustView().becomeFirstResponder();
}

QGVAdjustAcceptView& QGVAdjustAcceptViewController::adjustView() {
    // The cast relies on loadView having installed this type of view.
    return static_cast<QGVAdjustAcceptView&>(*view());
}

void QGVAdjustAcceptViewController::setWeeklyGoal(const std::optional<VTQuantity>& goal) {
    adjustView().setWeeklyGoal(goal);
    // A second copy, since the view's goal changes as the wearer moves it; recordAdjustment
    // compares the two.
    initialWeeklyGoal_ = goal;
}

const std::optional<VTQuantity>& QGVAdjustAcceptViewController::weeklyGoal() {
    return adjustView().weeklyGoal();
}

void QGVAdjustAcceptViewController::_cancelButtonPressed() {
    dismissViewControllerAnimated(true);
}

// Set-up is done once a goal other than zero is saved: an untouched missing or zero goal
// there becomes the least one, or set-up would start over.
std::optional<VTQuantity>
QGVAdjustAcceptViewController::goalToSave(const std::optional<VTQuantity>& goal) {
    // An adjustment passes through unchanged, even when empty or zero.
    if (isGoalAdjustment_ || (goal && !goal->_isZero()))
        return goal;
    auto& view = adjustView();
    // This gives 10 in kilocalories and 20 in another unit.
    return VTQuantity::quantityWithUnit(view._energyUnit(), view._minimumAllowedValue());
}

void QGVAdjustAcceptViewController::didSetFirstWeeklyGoal(const std::optional<VTQuantity>& goal) {
    auto* app = RGRingdialDelegate::shared();
    if (app) {
        model_ = app->model();
        // Raised before the save, so it is already set for anything the save sets off.
        app->setGoalChangeIsUserInitiated(true);
    }
    const auto saved = goalToSave(goal);
    if (model_)
        model_->weeklyGoalModel()->saveNewWeeklyGoal(saved, platform::Clock::wallNow());
    // Statistics use kilocalories whatever unit the wearer sees, with 0 for a missing goal.
    const double k = saved ? saved->doubleValueForUnit(VTUnit::kilocalorieUnit()) : 0;
    if (isGoalAdjustment_) {
        recordAdjustment(k, saved);
        dismissViewControllerAnimated(true);
        // Returning here keeps an adjustment from being recorded as a completed set-up.
        return;
    }
    TYClientPushValueForDistributionKey(kInitialValueKey, k);
    TYClientAddValueForScalarKey(kSetupCompleteKey, 1);
    if (app)
        app->didCompleteSetup();
}

void QGVAdjustAcceptViewController::recordAdjustment(double kilocalories,
                                                     const std::optional<VTQuantity>& goal) const {
    TYClientPushValueForDistributionKey(kAdjustedValueKey, kilocalories);
    TYClientAddValueForScalarKey(kAdjustmentCountKey, 1);
    // A direction needs both goals. From 500 to 520 counts as up; confirming 500 again raises the
    // adjustment count but neither direction.
    if (!initialWeeklyGoal_ || !goal)
        return;
    const double before = initialWeeklyGoal_->doubleValueForUnit(VTUnit::kilocalorieUnit());
    if (kilocalories < before)
        TYClientAddValueForScalarKey(kAdjustmentDownKey, 1);
    else if (kilocalories > before)
        TYClientAddValueForScalarKey(kAdjustmentUpKey, 1);
}

} // namespace ringdial
