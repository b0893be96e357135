/*
 * Shows a count of flights as a grey title above a large value, using the shared look of the
 * day-total tiles. setFlightsClimbed turns the quantity into text and asks for a layout, which
 * places both labels by their baselines.
 */
#include "activity/app/RGFlightsClimbedView.h"

#include "activity/app/RGDayTotalTileLook.h"
#include "activity/app/RGLocalizedString.h"
#include "platform/foundation/JXNumberFormatter.h"

namespace ringdial {

using namespace platform::ui;

RGFlightsClimbedView::RGFlightsClimbedView(Rect frame) : VGUITileView(frame) {
    RGDayTotalTileLook::applyBackground(*this);
    // This title is looked up in a strings table of its own, so its translation belongs there.
    titleLabel_ = RGDayTotalTileLook::makeTitleLabel(
        RGLocalizedStringFromTable("FLIGHTS CLIMBED", "Localizable-flights", ""));
    valueLabel_ = RGDayTotalTileLook::makeValueLabel();
    addSubview(valueLabel_);
    addSubview(titleLabel_);
}

void RGFlightsClimbedView::setFlightsClimbed(const VTQuantity& flights) {
    platform::JXNumberFormatter formatter;
    formatter.setNumberStyle(platform::JXNumberFormatterStyle::Decimal);
    valueLabel_->setText(
        formatter.stringFromNumber(flights.doubleValueForUnit(VTUnit::countUnit())));
    // New text can have another width, so the label is resized and placed again.
    valueLabel_->sizeToFit();
    setNeedsLayout();
}

void RGFlightsClimbedView::layoutSubviews() {
    VGUITileView::layoutSubviews();
    RGDayTotalTileLook::placeLabel(*titleLabel_, *this, RGDayTotalTileLook::titleBaseline());
    RGDayTotalTileLook::placeLabel(*valueLabel_, *this, RGDayTotalTileLook::valueBaseline());
}

} // namespace ringdial
