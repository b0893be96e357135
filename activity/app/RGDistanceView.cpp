/*
 * Shows a distance as a grey title above a large value, both styled and placed by
 * RGDayTotalTileLook. setDistance keeps the quantity, writes its text and asks for a layout, in
 * which both labels are placed again by their baselines. Until it is first called the value reads
 * "0".
 */
#include "activity/app/RGDistanceView.h"

#include "activity/app/RGDayTotalTileLook.h"
#include "activity/app/RGLocalizedString.h"
#include "platform/health/VGUIFormattingManager.h"
#include "platform/health/VGUISharedApplication.h"

namespace ringdial {

using namespace platform::ui;

namespace {
constexpr int kWalkingRunningDistance = 1;
constexpr int kShortUnitStyle = 2;
} // namespace

RGDistanceView::RGDistanceView(Rect frame) : VGUITileView(frame) {
    RGDayTotalTileLook::applyBackground(*this);
    titleLabel_ = RGDayTotalTileLook::makeTitleLabel(RGLocalizedString("TOTAL DISTANCE", ""));
    valueLabel_ = RGDayTotalTileLook::makeValueLabel();
    addSubview(valueLabel_);
    addSubview(titleLabel_);
}

void RGDistanceView::setDistance(const VTQuantity& distance) {
    distance_ = distance;
    const auto formatting = VGUISharedApplication().formattingManager();
    const double metres = distance.doubleValueForUnit(VTUnit::meterUnit());
    // The shared formatting manager takes metres, whatever unit the quantity came in. With no
    // manager the value line goes blank instead of showing a bare number.
    valueLabel_->setText(formatting ? formatting->localizedNaturalScaleStringWithDistanceInMeters(
                                          metres, kWalkingRunningDistance, kShortUnitStyle, nullptr)
                                    : std::string());
    valueLabel_->sizeToFit();
    setNeedsLayout();
}

void RGDistanceView::layoutSubviews() {
    VGUITileView::layoutSubviews();
    RGDayTotalTileLook::placeLabel(*titleLabel_, *this, RGDayTotalTileLook::titleBaseline());
    RGDayTotalTileLook::placeLabel(*valueLabel_, *this, RGDayTotalTileLook::valueBaseline());
}

} // namespace ringdial
