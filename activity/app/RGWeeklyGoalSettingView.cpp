/*
 * Lets the user adjust a weekly goal with two buttons or the crown, and shows it with a line about
 * the recommendation. weeklyGoal_ is the value that counts, while the sequencer's offset follows
 * it in the user's energy unit. Crown turns reach showGoal through the sequencer's callback; the
 * buttons compute a value, move the offset themselves and then call showGoal. movingCrown_ blocks
 * the callback during those moves. build has to run after construction, and sizeThatFits before
 * layoutSubviews, which reads the heights it stores.
 */
#include "activity/app/RGWeeklyGoalSettingView.h"

#include "activity/app/RGLocalizedFormat.h"
#include "activity/app/RGLocalizedString.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/health/VGUIUnitManager.h"
#include "platform/log/Logger.h"
#include "platform/notify/Notify.h"
#include "platform/ui/ZUICResources.h"

#include <algorithm>
#include <cmath>

namespace ringdial {

using namespace platform::ui;

namespace {

const WUColor kPlatterGrey{38 / 255.0, 38 / 255.0, 38 / 255.0, 1};

// The health framework's coaching log.
const platform::log::Logger& VTLogCoaching() {
    // Created on first use and never deleted, so the logger is not destroyed while other static
    // objects are being torn down.
    static const auto* log = new platform::log::Logger("com.velbin.vitals", "coaching");
    return *log;
}

} // namespace

std::shared_ptr<RGWeeklyGoalSettingView> RGWeeklyGoalSettingView::initWithRecommendedNewGoal(
    const VTQuantity& goal, bool showRecommendationInSummary,
    std::shared_ptr<VGUIFormattingManager> formattingManager) {
    auto view = std::make_shared<RGWeeklyGoalSettingView>(goal, showRecommendationInSummary,
                                                          std::move(formattingManager));
    // build calls shared_from_this, which needs the shared pointer that make_shared has just
    // created.
    view->build();
    return view;
}

RGWeeklyGoalSettingView::RGWeeklyGoalSettingView(
    const VTQuantity& goal, bool showRecommendationInSummary,
    std::shared_ptr<VGUIFormattingManager> formattingManager)
    : showRecommendationInSummary_(showRecommendationInSummary),
      formatting_(std::move(formattingManager)), weeklyGoal_(goal) {}

RGWeeklyGoalSettingView::~RGWeeklyGoalSettingView() {
    if (unitToken_ >= 0)
        notify_cancel(unitToken_);
}

VTUnit RGWeeklyGoalSettingView::energyUnit() const {
    return formatting_->unitManager()->userActiveEnergyBurnedUnit();
}
// Limits and step depend on the user's current unit, so they are looked up on each call, and the
// sequencer has to be given the limits again after a unit change.
double RGWeeklyGoalSettingView::minimum() const {
    return energyUnit() == VTUnit::kilocalorieUnit() ? 10 : 20;
}
double RGWeeklyGoalSettingView::maximum() const {
    return energyUnit() == VTUnit::kilocalorieUnit() ? 9999 : 39999;
}
double RGWeeklyGoalSettingView::step() const {
    return energyUnit() == VTUnit::kilocalorieUnit() ? 10 : 20;
}
double RGWeeklyGoalSettingView::stepped(double value) const {
    // Rounds to the nearest multiple of the step, halves away from zero: with a step of 10, 347
    // becomes 350 and 344 becomes 340.
    return std::round(value / step()) * step();
}

void RGWeeklyGoalSettingView::build() {
    platter_ =
        std::make_shared<DRUISAlertPlatterView>(Rect{}, DRUISRectCornerAllCorners, kPlatterGrey);
    addSubview(platter_);

    sequencer_ = std::make_shared<ZUICCrownInputSequencer>();
    sequencer_->setStart(minimum());
    sequencer_->setEnd(maximum());
    sequencer_->offsetPerRevolution = 40;
    sequencer_->setOffset(weeklyGoal_.doubleValueForUnit(energyUnit()));
    // Attached after the first offset is set, because a callback at that point would reach
    // showGoal before energyLabel_ exists.
    sequencer_->delegate = std::static_pointer_cast<RGWeeklyGoalSettingView>(shared_from_this());

    titleAttributes_.font = WUFont::systemFontOfSize(15);
    titleAttributes_.foregroundColor = WUColor::white();
    titleAttributes_.kern = -0.3;
    titleLabel_ = std::make_shared<ZUICHyphenatedLabel>();
    titleLabel_->numberOfLines = 0;
    titleLabel_->setAttributedText(JXAttributedString(
        RGLocalizedString("This Week's Goal", "This Week's Goal"), titleAttributes_));
    platter_->addSubview(titleLabel_);
    _populateWeeklyGoalText();

    energyView_ = std::make_shared<WUView>();
    energyLabel_ = std::make_shared<WULabel>();
    energyLabel_->font = WUFont::systemFontOfSize(24);
    energyLabel_->textColor = WUColor::white();
    energyLabel_->textAlignment = WUTextAlignment::Center;
    energyLabel_->setText(formatting_->localizedStringWithActiveEnergy(weeklyGoal_));
    minusButton_ = makeButton("Minus-Glyph");
    plusButton_ = makeButton("Plus-Glyph");
    energyView_->addSubview(minusButton_);
    energyView_->addSubview(energyLabel_);
    energyView_->addSubview(plusButton_);
    platter_->addSubview(energyView_);

    // The view owns the buttons, so handlers holding a strong pointer would form a cycle and the
    // view would never be freed.
    std::weak_ptr<RGWeeklyGoalSettingView> weak =
        std::static_pointer_cast<RGWeeklyGoalSettingView>(shared_from_this());
    minusButton_->addTarget(
        this,
        [weak](WUControl&, unsigned) {
            if (auto view = weak.lock())
                view->decrementEnergy();
        },
        WUControlEventTouchDown);
    plusButton_->addTarget(
        this,
        [weak](WUControl&, unsigned) {
            if (auto view = weak.lock())
                view->incrementEnergy();
        },
        WUControlEventTouchDown);
    notify_register_dispatch(kVGUIFitnessUnitPreferencesDidChangeNotification, &unitToken_,
                             platform::dispatch::MainQueue::shared(), [weak](int) {
                                 if (auto view = weak.lock())
                                     view->_unitPreferencesDidChange();
                             });
}

std::shared_ptr<WUButton> RGWeeklyGoalSettingView::makeButton(const std::string& image) {
    auto button = WUButton::buttonWithType(WUButton::Type::System);
    button->setBackgroundColor(WUColor::rgb(81, 81, 82));
    // Half of the 30-point side given in layoutSubviews, which makes the button round.
    button->layer().cornerRadius = 15;
    auto glyph = ZUICResources::imageNamed(image, RGMainBundlePath(), true, true);
    button->setImage(glyph ? glyph->_flatImageWithColor(WUColor::white()) : nullptr,
                     WUControlStateNormal);
    return button;
}

void RGWeeklyGoalSettingView::_populateWeeklyGoalText() {
    recommendationAttributes_.font = WUFont::systemFontOfSize(15);
    recommendationAttributes_.foregroundColor = WUColor::systemGray();
    // Also run on unit changes, so the label is created and added only once.
    if (!recommendedGoalLabel_) {
        recommendedGoalLabel_ = std::make_shared<ZUICHyphenatedLabel>();
        recommendedGoalLabel_->numberOfLines = 0;
        platter_->addSubview(recommendedGoalLabel_);
    }
    const VTUnit unit = energyUnit();
    std::string text;
    if (weeklyGoal_.isCompatibleWithUnit(unit) && showRecommendationInSummary_) {
        const std::string key =
            formatting_->localizationKeyForEnergyBaseKey("THIS_WEEKS_GOAL_RECOMMENDATION");
        const auto value = int32_t(weeklyGoal_.doubleValueForUnit(unit));
        text = RGLocalizedFormat::fill(RGLocalizedString(key, key + " %d"),
                                       {VGUIFormattingManager::stringWithNumber(value, 1)});
    } else {
        // The same fallback text serves two cases, but only a unit mismatch is logged; a goal
        // passed without a recommendation is a normal case.
        if (!weeklyGoal_.isCompatibleWithUnit(unit))
            VTLogCoaching().error(
                "Cannot display weekly goal recommendation because user active energy burned "
                "unit %{public}@ is not compatible with weekly goal unit %{public}@",
                unit.unitString(), weeklyGoal_.unit().unitString());
        text = RGLocalizedString("THIS_WEEKS_GOAL_NO_RECOMMENDATION",
                                 "THIS_WEEKS_GOAL_NO_RECOMMENDATION");
    }
    recommendedGoalLabel_->setAttributedText(JXAttributedString(text, recommendationAttributes_));
}

void RGWeeklyGoalSettingView::showGoal(double value) {
    weeklyGoal_ = VTQuantity::quantityWithUnit(energyUnit(), value);
    energyLabel_->setText(formatting_->localizedStringWithActiveEnergy(weeklyGoal_));
}

void RGWeeklyGoalSettingView::incrementEnergy() {
    // Snaps to the step grid before adding, then applies the upper limit. With a step of 10, 347
    // goes to 360; at 9999 the snap gives 10000 and the limit brings the sum back to 9999.
    const double v =
        std::min(stepped(weeklyGoal_.doubleValueForUnit(energyUnit())) + step(), maximum());
    // The value is shown by showGoal below, so a callback from setOffset is ignored for the
    // duration of the call.
    movingCrown_ = true;
    sequencer_->setOffset(v);
    movingCrown_ = false;
    showGoal(v);
}

void RGWeeklyGoalSettingView::decrementEnergy() {
    // Snapping comes first here too, so in kilocalories 347 goes to 340 and 9999 goes to 9990,
    // while 10 stays at 10.
    const double v =
        std::max(stepped(weeklyGoal_.doubleValueForUnit(energyUnit())) - step(), minimum());
    movingCrown_ = true;
    sequencer_->setOffset(v);
    movingCrown_ = false;
    showGoal(v);
}

bool RGWeeklyGoalSettingView::_wheelChangedWithEvent(double revolutions) {
    sequencer_->updateWithCrownInputEvent(revolutions);
    return true;
}

void RGWeeklyGoalSettingView::crownInputSequencerOffsetDidChange(ZUICCrownInputSequencer& s) {
    // Shows whole steps while leaving the raw offset as it is, so small turns can still add up to
    // a step.
    if (!movingCrown_)
        showGoal(stepped(s.offset()));
}

void RGWeeklyGoalSettingView::crownInputSequencerIdleDidChange(ZUICCrownInputSequencer& s) {
    // Once the crown rests, the offset itself moves onto the step grid, so the next turn starts
    // from there.
    if (s.isIdle())
        s.setOffset(stepped(s.offset()));
}

void RGWeeklyGoalSettingView::_unitPreferencesDidChange() {
    // Without the flag, changing the limits or offset could store a rounded goal through the
    // callback. The goal itself keeps its value and unit here; only its display changes.
    movingCrown_ = true;
    sequencer_->setStart(minimum());
    sequencer_->setEnd(maximum());
    if (weeklyGoal_.isCompatibleWithUnit(energyUnit()))
        sequencer_->setOffset(weeklyGoal_.doubleValueForUnit(energyUnit()));
    movingCrown_ = false;
    energyLabel_->setText(formatting_->localizedStringWithActiveEnergy(weeklyGoal_));
    _populateWeeklyGoalText();
}

Size RGWeeklyGoalSettingView::sizeThatFits(Size size) const {
    const double w = size.width;
    titleHeight_ = std::ceil(titleLabel_->sizeThatFits({w - 18, 1000}).height);
    recommendationHeight_ = std::ceil(recommendedGoalLabel_->sizeThatFits({w - 18, 1000}).height);
    // 60 is the 10 above the title, the 10 before the button row, the row's 30 and the 10 below
    // it. Heights of 18 and 54 give 132.
    height_ = titleHeight_ + recommendationHeight_ + 60;
    return {w, height_};
}

void RGWeeklyGoalSettingView::layoutSubviews() {
    const Size s = bounds().size;
    const double W = s.width;
    platter_->setFrame(makeRect(0, 0, W, s.height));
    titleLabel_->setFrame(makeRect(9, 10, W - 18, titleHeight_));
    recommendedGoalLabel_->setFrame(makeRect(9, 10 + titleHeight_, W - 18, recommendationHeight_));
    energyView_->setFrame(makeRect(0, 10 + titleHeight_ + recommendationHeight_ + 10, W, 30));
    // Positions are relative to energyView_, so both buttons start at y 0 and sit 9 points from
    // the edges, in line with the text above.
    minusButton_->setFrame(makeRect(9, 0, 30, 30));
    energyLabel_->setFrame(makeRect(30, 0, W - 60, 30));
    plusButton_->setFrame(makeRect(W - 39, 0, 30, 30));
}

} // namespace ringdial
