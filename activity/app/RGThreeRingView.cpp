/*
 * Collects three fractions and passes them to the rings view once all are known. Each setter
 * stores its value through setOne, which calls update; update holds back while any value is
 * missing. The first update to get through also reports the launch, guarded by a flag shared by
 * all tiles in the process.
 */
#include "activity/app/RGThreeRingView.h"

#include "activity/app/RGRingdialNames.h"
#include "platform/app/WUApplication.h"

#include <atomic>
#include <cmath>

namespace ringdial {

using namespace platform::ui;

namespace {

// Fractions smaller than this in size count as zero when choosing whether to animate.
constexpr double kZeroEpsilon = 2.220446049250313e-16;
// The rings sit a little above the tile's middle.
constexpr Point kRingsCenterOffset{0, -5};

std::atomic<bool>& launchReported() {
    static std::atomic<bool> reported{false};
    return reported;
}

} // namespace

RGThreeRingView::RGThreeRingView(Rect frame) : VGUITileView(frame) {
    for (unsigned state : {0u, 1u, 2u})
        setBackgroundColorForState(WUColor::black(), state);
    ringsView_ = VTRingsView::ringsViewConfiguredForThreeRingsOnWatch();
    ringsView_->setActiveEnergyPercentage(kNotGiven, false);
    ringsView_->setBriskPercentage(kNotGiven, false);
    ringsView_->setMovingHoursPercentage(kNotGiven, false);
    addSubview(ringsView_);
}

// The slot is one of the three stored fractions. An animated repeat of 0.5 over 0.5 is dropped,
// while an unanimated repeat still goes on to update.
void RGThreeRingView::setOne(double& slot, double fraction, bool animated) {
    if (animated && fraction == slot)
        return;
    slot = fraction;
    update(animated);
}

void RGThreeRingView::setPercentageActiveEnergy(double fraction, bool animated) {
    setOne(activeEnergy_, fraction, animated);
}

void RGThreeRingView::setPercentageBriskMinutes(double fraction, bool animated) {
    setOne(briskMinutes_, fraction, animated);
}

void RGThreeRingView::setPercentageActiveHours(double fraction, bool animated) {
    setOne(activeHours_, fraction, animated);
}

// On a fresh tile, 0.5, 0.2 and 0.75 cause one drawing: the first two calls find a value missing
// and only the third gets through. Later calls may draw after each value, with the remaining ones
// still old.
void RGThreeRingView::setPercentages(double activeEnergy, double briskMinutes, double activeHours,
                                     bool animated) {
    setPercentageActiveEnergy(activeEnergy, animated);
    setPercentageBriskMinutes(briskMinutes, animated);
    setPercentageActiveHours(activeHours, animated);
}

void RGThreeRingView::update(bool animated) {
    // Exact comparison works because the marker is assigned, not calculated. Passing -1 for one
    // ring therefore stops further drawing until a real value replaces it.
    if (activeEnergy_ == kNotGiven || briskMinutes_ == kNotGiven || activeHours_ == kNotGiven)
        return;
    if (std::fabs(activeEnergy_) < kZeroEpsilon && std::fabs(briskMinutes_) < kZeroEpsilon &&
        std::fabs(activeHours_) < kZeroEpsilon)
        animated = false; // empty rings appear at once
    reportExtendedLaunchTestOnce();
    ringsView_->setActiveEnergyPercentage(float(activeEnergy_), animated);
    ringsView_->setBriskPercentage(float(briskMinutes_), animated);
    ringsView_->setMovingHoursPercentage(float(activeHours_), animated);
}

void RGThreeRingView::reportExtendedLaunchTestOnce() {
    // exchange returns the old value, so exactly one caller gets past this even if several arrive
    // together. The flag is used up whether or not a launch test is running.
    if (launchReported().exchange(true))
        return;
    platform::app::kdebug_trace(kTraceRingsDrawn, 0, 0, 0, 0);
    auto* app = platform::app::WUApplication::sharedApplication();
    if (app && app->isRunningTest(app->_launchTestName()))
        app->finishedTest(app->_launchTestName());
}

void RGThreeRingView::_resetLaunchReportForTesting() {
    launchReported() = false;
}

void RGThreeRingView::layoutSubviews() {
    VGUITileView::layoutSubviews();
    ringsView_->setFrame(bounds());
    // front() on an empty list would be undefined, hence the check.
    if (!ringsView_->ringGroups().empty())
        ringsView_->ringGroups().front()->setCenter(kRingsCenterOffset);
}

} // namespace ringdial
