/*
 * Keeps one optional energy quantity, weeklyGoal_, in step with a big number label and the crown
 * sequencer. Button presses, crown turns and the owner each replace the quantity and refresh the
 * label. Where the view itself moves the sequencer, it raises movingCrown_ so that the resulting
 * callback does not write the goal again. Limits and steps depend on the wearer's energy unit, so
 * a change of unit renews the crown's range and then sets the same goal once more.
 */
#include "activity/app/QGVAdjustAcceptView.h"

#include "activity/app/RGLocalizedString.h"
#include "activity/app/WUButtonUtilities.h"
#include "platform/app/WUApplication.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/health/VGUISharedApplication.h"
#include "platform/health/VGUIUnitManager.h"
#include "platform/notify/Notify.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/ZUICResources.h"
#include "platform/ui/fitness/VGUIFitnessFonts.h"
#include "platform/ui/fitness/VGUIMetricColors.h"

#include <algorithm>
#include <cmath>

namespace ringdial {

using namespace platform::ui;

namespace {

bool largeVariant() {
    return WUScreen::zuic_deviceVariant() == 1;
}

// Each size 0.9 of the one before, down to 18 points.
std::vector<WUFont> candidateFonts(double start) {
    // Largest first, an order the font search relies on. From 50 the sizes run 50, 45, 40.5 and on
    // to about 19.4; the next, about 17.4, falls below 18 and ends the loop.
    std::vector<WUFont> fonts;
    for (float size = float(start); size >= 18; size = float(double(size) * 0.9))
        fonts.push_back(vu_dromelFontOfSize(size, true));
    return fonts;
}

// Measures in a throwaway label, so the visible one keeps its text and font.
double widthOf(const std::string& text, const WUFont& font) {
    WULabel measure;
    measure.font = font;
    measure.text = text;
    return measure.sizeThatFits({-1, -1}).width;
}

} // namespace

std::shared_ptr<QGVAdjustAcceptView> QGVAdjustAcceptView::initAsAdjustment(bool adjustment,
                                                                           Rect frame) {
    auto view = std::make_shared<QGVAdjustAcceptView>(adjustment, frame);
    // build calls shared_from_this, which works only once a shared_ptr owns the object, so this
    // cannot move into the constructor.
    view->build();
    return view;
}

QGVAdjustAcceptView::QGVAdjustAcceptView(bool adjustment, Rect frame)
    : WUView(frame), isGoalAdjustment_(adjustment), goalValueBoxWidth_(largeVariant() ? 94 : 82),
      goalButtonWidth_(largeVariant() ? 30 : 26) {}

QGVAdjustAcceptView::~QGVAdjustAcceptView() {
    if (buttonTimer_)
        buttonTimer_->invalidate();
    // The token is still -1 if build never ran, and then there is nothing to cancel.
    if (unitToken_ >= 0)
        notify_cancel(unitToken_);
}

void QGVAdjustAcceptView::build() {
    setBackgroundColor(WUColor::black());
    // The scroll area is the screen less the status bar: with a height of 170 and a bar of 19 it
    // starts at 19 and is 151 high. Without an application object it is the whole screen.
    Rect area = WUScreen::bounds();
    if (auto* app = platform::app::WUApplication::sharedApplication()) {
        const double bar = app->statusBarFrame().size.height;
        area.origin.y += bar;
        area.size.height -= bar;
    }
    scroll_ = std::make_shared<WUScrollView>(area);
    scroll_->showsVerticalScrollIndicator = false;
    scroll_->showsHorizontalScrollIndicator = false;
    scroll_->pagingEnabled = false;
    addSubview(scroll_);

    header_ = std::make_shared<WULabel>();
    header_->font = WUFont::preferredFontForTextStyle("body");
    header_->textColor = VGUIMetricColors::systemGrayTextColor();
    header_->textAlignment = WUTextAlignment::Center;
    header_->numberOfLines = 0;
    header_->setText(
        isGoalAdjustment_
            ? RGLocalizedString("Change your daily Move goal", "Change your daily Move goal")
            : RGLocalizedString("Here's your daily Move goal:", "Here's your daily Move goal:"));

    const double startSize = largeVariant() ? 48 : 50;
    goalLabel_ = std::make_shared<VGUIDiscreteSizingLabel>();
    goalLabel_->delegate = std::static_pointer_cast<QGVAdjustAcceptView>(shared_from_this());
    goalLabel_->textColor = WUColor::white();
    goalLabel_->textAlignment = WUTextAlignment::Center;
    goalLabel_->font = vu_dromelFontOfSize(startSize);
    // Needed before the label gets its first text, because the label's callback picks a font from
    // this list.
    fonts_ = candidateFonts(startSize);

    energyLabel_ = std::make_shared<WULabel>();
    energyLabel_->textColor = VGUIMetricColors::energyColors().nonGradientTextColor;
    energyLabel_->textAlignment = WUTextAlignment::Center;
    energyLabel_->font = WUFont::preferredFontForTextStyle("caption1");
    if (auto formatting = VGUISharedApplication().formattingManager())
        energyLabel_->setText(formatting->localizedLongActiveEnergyUnitString());

    buildButtons();

    sequencer_ = std::make_shared<ZUICCrownInputSequencer>();
    // The range is set before the delegate is attached, so this first setting calls nothing back.
    setCrownBounds();
    // One turn is worth four steps of 10 in kilocalories, or two steps of 20 in another unit.
    sequencer_->offsetPerRevolution = 40;
    sequencer_->delegate = std::static_pointer_cast<QGVAdjustAcceptView>(shared_from_this());

    // A strong pointer in the handler would keep the view alive, and the destructor that cancels
    // the registration would never run.
    std::weak_ptr<QGVAdjustAcceptView> weak =
        std::static_pointer_cast<QGVAdjustAcceptView>(shared_from_this());
    notify_register_dispatch(kVGUIFitnessUnitPreferencesDidChangeNotification, &unitToken_,
                             platform::dispatch::MainQueue::shared(), [weak](int) {
                                 if (auto view = weak.lock())
                                     view->_unitPreferencesDidChange();
                             });
}

std::shared_ptr<QGVAdjustAcceptAdjustableButton>
QGVAdjustAcceptView::makeStepButton(const std::string& image) {
    auto button = std::make_shared<QGVAdjustAcceptAdjustableButton>();
    auto glyph = ZUICResources::imageNamed(image, RGMainBundlePath(), true, true);
    button->setImage(glyph ? glyph->_flatImageWithColor(WUColor::white()) : nullptr,
                     WUControlStateNormal);
    button->setBackgroundColor(VGUIMetricColors::energyColors().adjustmentButtonBackgroundColor);
    // Grows the touch area by 10 on each side: a button 26 wide takes touches over 46.
    button->setHitTargetInsets({-10, -10, -10, -10});
    // Half the width that layoutSubviews gives the button, which makes it a circle.
    button->layer().cornerRadius = goalButtonWidth_ / 2;
    return button;
}

void QGVAdjustAcceptView::buildButtons() {
    minus_ = makeStepButton("Minus-Glyph");
    plus_ = makeStepButton("Plus-Glyph");
    scroll_->addSubview(minus_);
    scroll_->addSubview(goalLabel_);
    scroll_->addSubview(energyLabel_);
    scroll_->addSubview(plus_);
    scroll_->addSubview(header_);

    setGoal_ = WUButtonUtilities::buttonWithTitle(
        isGoalAdjustment_ ? RGLocalizedString("Update", "Update")
                          : RGLocalizedString("Start Moving", "Start Moving"));
    scroll_->addSubview(setGoal_);

    std::weak_ptr<QGVAdjustAcceptView> weak =
        std::static_pointer_cast<QGVAdjustAcceptView>(shared_from_this());
    // Every way a touch can end must stop the repeat. Each step arms the next one, so an ending
    // left out here would let the goal run on.
    const unsigned release =
        WUControlEventTouchUpInside | WUControlEventTouchUpOutside | WUControlEventTouchCancel;
    // Wraps a method as a button handler that holds the view weakly and does nothing once it is
    // gone.
    auto target = [weak](void (QGVAdjustAcceptView::*action)()) {
        return [weak, action](WUControl&, unsigned) {
            if (auto view = weak.lock())
                (view.get()->*action)();
        };
    };
    minus_->addTarget(this, target(&QGVAdjustAcceptView::decrementEnergy), WUControlEventTouchDown);
    minus_->addTarget(this, target(&QGVAdjustAcceptView::invalidateButtonTimer), release);
    plus_->addTarget(this, target(&QGVAdjustAcceptView::incrementEnergy), WUControlEventTouchDown);
    plus_->addTarget(this, target(&QGVAdjustAcceptView::invalidateButtonTimer), release);
    setGoal_->addTarget(this, target(&QGVAdjustAcceptView::startWeeklyGoal),
                        WUControlEventTouchUpInside);
}

// Falls back to kilocalories when there is no unit manager, which also selects the limits and the
// step below.
VTUnit QGVAdjustAcceptView::_energyUnit() const {
    auto units = VGUISharedApplication().unitManager();
    return units ? units->userActiveEnergyBurnedUnit() : VTUnit::kilocalorieUnit();
}

double QGVAdjustAcceptView::_minimumAllowedValue() const {
    return _energyUnit() == VTUnit::kilocalorieUnit() ? 10 : 20;
}

double QGVAdjustAcceptView::_maximumAllowedValue() const {
    return _energyUnit() == VTUnit::kilocalorieUnit() ? 9999 : 39999;
}

double QGVAdjustAcceptView::_valueIncrement() const {
    return _energyUnit() == VTUnit::kilocalorieUnit() ? 10 : 20;
}

// Rounds to the nearest step, halves away from zero: with a step of 10, 124 gives 120 and 125
// gives 130.
double QGVAdjustAcceptView::_stepAdjustedValueForRawValue(double value) const {
    const double step = _valueIncrement();
    return std::round(value / step) * step;
}

// A missing goal counts as 0, so a first press on plus gives 10 kilocalories.
double QGVAdjustAcceptView::currentValue() const {
    return weeklyGoal_ ? weeklyGoal_->doubleValueForUnit(_energyUnit()) : 0;
}

void QGVAdjustAcceptView::setCrownBounds() {
    // A new range may shift the offset; the flag keeps such a shift from replacing the goal.
    movingCrown_ = true;
    sequencer_->setStart(_minimumAllowedValue());
    sequencer_->setEnd(_maximumAllowedValue());
    movingCrown_ = false;
}

void QGVAdjustAcceptView::setWeeklyGoal(const std::optional<VTQuantity>& goal) {
    weeklyGoal_ = goal;
    // Without the flag the sequencer's callback would store the stepped value, turning a goal of
    // 123 kilocalories into 120.
    movingCrown_ = true;
    sequencer_->setOffset(currentValue());
    movingCrown_ = false;
    _setGoalLabelValue(weeklyGoal_);
}

void QGVAdjustAcceptView::_setGoalLabelValue(const std::optional<VTQuantity>& goal) {
    auto formatting = VGUISharedApplication().formattingManager();
    goalLabel_->setText(formatting ? formatting->localizedStringWithActiveEnergy(goal, 0)
                                   : std::string());
}

// Rounds first and then moves, so an uneven goal lands on a step: 127 plus one step of 10 is 130 +
// 10 = 140. The maximum is not a multiple of the step, so plus from 9990 stops at 9999, and minus
// from there rounds to 10000 and gives 9990.
void QGVAdjustAcceptView::stepBy(double delta) {
    const double stepped = _stepAdjustedValueForRawValue(currentValue()) + delta;
    const double value = std::clamp(stepped, _minimumAllowedValue(), _maximumAllowedValue());
    movingCrown_ = true;
    sequencer_->setOffset(value);
    movingCrown_ = false;
    weeklyGoal_ = VTQuantity::quantityWithUnit(_energyUnit(), value);
    _setGoalLabelValue(weeklyGoal_);
}

// Steps at once, then arms a timer that calls this method again. Holding the button is thus a
// chain of single steps that lasts until invalidateButtonTimer breaks it.
void QGVAdjustAcceptView::incrementEnergy() {
    stepBy(_valueIncrement());
    startButtonTimerWithSelector(&QGVAdjustAcceptView::incrementEnergy);
}

void QGVAdjustAcceptView::decrementEnergy() {
    stepBy(-_valueIncrement());
    startButtonTimerWithSelector(&QGVAdjustAcceptView::decrementEnergy);
}

void QGVAdjustAcceptView::startButtonTimerWithSelector(void (QGVAdjustAcceptView::*action)()) {
    // Replacing the pending timer keeps a single chain running, even if both buttons are held.
    if (buttonTimer_)
        buttonTimer_->invalidate();
    std::weak_ptr<QGVAdjustAcceptView> weak =
        std::static_pointer_cast<QGVAdjustAcceptView>(shared_from_this());
    buttonTimer_ =
        JXTimer::scheduledTimerWithTimeInterval(kRepeatSeconds, false, [weak, action](JXTimer&) {
            if (auto view = weak.lock())
                (view.get()->*action)();
        });
}

void QGVAdjustAcceptView::invalidateButtonTimer() {
    if (buttonTimer_)
        buttonTimer_->invalidate();
    buttonTimer_.reset();
}

// Passes the goal on as it stands, possibly empty or zero; the delegate decides what is saved.
void QGVAdjustAcceptView::startWeeklyGoal() {
    if (auto d = delegate.lock())
        d->didSetFirstWeeklyGoal(weeklyGoal_);
}

bool QGVAdjustAcceptView::_wheelChangedWithEvent(double revolutions) {
    sequencer_->updateWithCrownInputEvent(revolutions);
    return true;
}

void QGVAdjustAcceptView::crownInputSequencerOffsetDidChange(ZUICCrownInputSequencer& sequencer) {
    if (movingCrown_)
        return;
    // Only the goal is rounded while the crown turns. The offset keeps its exact value, so small
    // turns add up: at 124 the goal is 120, at 126 it is 130.
    weeklyGoal_ = VTQuantity::quantityWithUnit(_energyUnit(),
                                               _stepAdjustedValueForRawValue(sequencer.offset()));
    _setGoalLabelValue(weeklyGoal_);
}

void QGVAdjustAcceptView::crownInputSequencerIdleDidChange(ZUICCrownInputSequencer& sequencer) {
    // At rest the offset itself moves to the nearest step, so the next turn starts from a whole
    // step.
    if (sequencer.isIdle())
        sequencer.setOffset(_stepAdjustedValueForRawValue(sequencer.offset()));
}

void QGVAdjustAcceptView::discreteSizingLabelDidChangeText(VGUIDiscreteSizingLabel& label) {
    // The font is chosen again only when the number of bytes changes: going from 120 to 130 keeps
    // it, while gaining a digit measures anew.
    const size_t length = label.text.size();
    if (length == valueLabelSizeLength_)
        return;
    // Leaves some air inside the box: 82 - 6 = 76, or 94 - 8 = 86 on the large variant.
    const double room = goalValueBoxWidth_ - (largeVariant() ? 8 : 6);
    // When even the smallest is too wide, the smallest it is.
    WUFont chosen = fonts_.empty() ? label.font : fonts_.back();
    // The list runs from large to small, so the first font that fits is the largest that does.
    for (const WUFont& font : fonts_) {
        if (widthOf(label.text, font) <= room) {
            chosen = font;
            break;
        }
    }
    if (!(chosen == label.font)) {
        label.font = chosen;
        label.sizeToFit();
    }
    setNeedsLayout();
    valueLabelSizeLength_ = length;
}

void QGVAdjustAcceptView::_unitPreferencesDidChange() {
    // The range must be in the new unit before setWeeklyGoal places the offset in that unit. The
    // quantity stays the same; only its number changes.
    setCrownBounds();
    if (auto formatting = VGUISharedApplication().formattingManager())
        energyLabel_->setText(formatting->localizedLongActiveEnergyUnitString());
    setWeeklyGoal(weeklyGoal_);
}

void QGVAdjustAcceptView::layoutSubviews() {
    const Rect sb = scroll_->bounds();
    const double W = sb.size.width, H = sb.size.height, b = goalButtonWidth_;
    const bool large = largeVariant();

    const double h = header_->sizeThatFits({W, H}).height;
    header_->setFrame(makeRect(sb.origin.x, sb.origin.y, W, h));
    const double top = sb.origin.y + h + (large ? 20 : 15);

    minus_->setFrame(makeRect(1, top, b, b));
    plus_->setFrame(makeRect(W - b - 1, top, b, b));
    goalLabel_->setFrame(makeRect(0, 0, W - 2 * b, 50));
    // Centres the number on the row of the two buttons, whatever their size.
    goalLabel_->setCenter({W / 2, top + b / 2});

    const double below = minus_->frame().maxY();
    setGoal_->setFrame(large ? makeRect(1, below + 44, W - 2, 40)
                             : makeRect(1, below + 35, W - 2, 37.5));
    const double e = energyLabel_->sizeThatFits({W, H}).height;
    // Placed upwards from the confirm button, whose frame must therefore be set first. The label's
    // top ends up 35 - 29 = 6 below the minus button, or 44 - 37 = 7 on the large variant.
    energyLabel_->setFrame(makeRect(0, setGoal_->frame().origin.y - (large ? 37 : 29), W, e));
    scroll_->contentSize = {W, setGoal_->frame().maxY() + 1};
}

} // namespace ringdial
