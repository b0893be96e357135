/*
 * Fills and places two pairs of labels, one for steps and one for pushes, that share the same spot
 * on the tile. Numbers go to their own pair whether it is visible or not, and setWheelchairUser
 * only switches which pair is hidden.
 */
#include "activity/app/RGStepView.h"

#include "activity/app/RGDayTotalTileLook.h"
#include "activity/app/RGLocalizedString.h"
#include "platform/foundation/JXNumberFormatter.h"

namespace ringdial {

using namespace platform::ui;

RGStepView::RGStepView(Rect frame) : VGUITileView(frame) {
    RGDayTotalTileLook::applyBackground(*this);
    stepsLabel_ = RGDayTotalTileLook::makeTitleLabel(RGLocalizedString("TOTAL STEPS", ""));
    stepsValueLabel_ = RGDayTotalTileLook::makeValueLabel();
    pushLabel_ =
        RGDayTotalTileLook::makeTitleLabel(RGLocalizedString("TOTAL_WHEELCHAIR_COUNT", ""));
    pushValueLabel_ = RGDayTotalTileLook::makeValueLabel();
    // Matches wheelchairUser_, which starts false; the two must agree until setWheelchairUser is
    // first called.
    pushLabel_->setHidden(true);
    pushValueLabel_->setHidden(true);
    addSubview(stepsValueLabel_);
    addSubview(stepsLabel_);
    addSubview(pushValueLabel_);
    addSubview(pushLabel_);
}

void RGStepView::showNumber(WULabel& label, int64_t number) {
    platform::JXNumberFormatter formatter;
    formatter.setNumberStyle(platform::JXNumberFormatterStyle::Decimal);
    // The conversion to double is exact for counts up to 2 to the power 53.
    label.setText(formatter.stringFromNumber(double(number)));
    // A new number can change the label's width, so it is resized first and then placed again by
    // the layout asked for below.
    label.sizeToFit();
    setNeedsLayout();
}

void RGStepView::setSteps(int64_t steps) {
    showNumber(*stepsValueLabel_, steps);
}

void RGStepView::setPushCount(int64_t pushes) {
    showNumber(*pushValueLabel_, pushes);
}

void RGStepView::setWheelchairUser(bool wheelchairUser) {
    wheelchairUser_ = wheelchairUser;
    stepsLabel_->setHidden(wheelchairUser);
    stepsValueLabel_->setHidden(wheelchairUser);
    pushLabel_->setHidden(!wheelchairUser);
    pushValueLabel_->setHidden(!wheelchairUser);
}

void RGStepView::layoutSubviews() {
    VGUITileView::layoutSubviews();
    // Hidden labels are placed too, so switching the pair needs no new layout.
    for (const auto& title : {stepsLabel_, pushLabel_})
        RGDayTotalTileLook::placeLabel(*title, *this, RGDayTotalTileLook::titleBaseline());
    for (const auto& value : {stepsValueLabel_, pushValueLabel_})
        RGDayTotalTileLook::placeLabel(*value, *this, RGDayTotalTileLook::valueBaseline());
}

} // namespace ringdial
