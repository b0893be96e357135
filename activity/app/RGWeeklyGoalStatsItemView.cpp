/*
 * Lays out and styles one statistics row made of a hyphenating title label and a plain value
 * label. The constructor sets fonts and colours once from the device variant, and later calls
 * change only the text. Layout hangs the title from a baseline measured from the top and places
 * the value from the bottom edge, so the two do not depend on each other's height.
 */
#include "activity/app/RGWeeklyGoalStatsItemView.h"

#include "platform/ui/WUScreen.h"
#include "platform/ui/fitness/VGUIFitnessFonts.h"
#include "platform/ui/fitness/VGUIMetricColors.h"

#include <cctype>
#include <cmath>

namespace ringdial {

using namespace platform::ui;

namespace {

bool largeVariant() {
    return WUScreen::zuic_deviceVariant() == 1;
}

// Rounds to the nearest device pixel rather than the nearest point: at scale 2, 14.3 becomes
// round(28.6) / 2 = 14.5.
double pixelRound(double v) {
    return std::round(v * WUScreen::scale()) / WUScreen::scale();
}

std::string upperCased(std::string text) {
    // The cast matters because std::toupper is undefined for negative values other than EOF, and a
    // plain char may be negative.
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Lower-case letters drawn as small capitals.
constexpr WUFontFeature kLowerCaseSmallCaps{37, 1};

} // namespace

RGWeeklyGoalStatsItemView::RGWeeklyGoalStatsItemView(const std::string& title)
    : titleLabel_(std::make_shared<ZUICHyphenatedLabel>()),
      valueLabel_(std::make_shared<WULabel>()) {
    titleLabel_->textColor = VGUIMetricColors::energyColors().nonGradientTextColor;
    titleLabel_->font = WUFont::systemFontOfSize(largeVariant() ? 13 : 12);
    titleLabel_->setText(upperCased(title));
    valueLabel_->textColor = WUColor::white();
    valueLabel_->font = vu_dromelFontOfSize(largeVariant() ? 17.5 : 16.5)
                            .fontByAddingFeatures({kLowerCaseSmallCaps});
    addSubview(titleLabel_);
    addSubview(valueLabel_);
}

void RGWeeklyGoalStatsItemView::setTitle(const std::string& title) {
    titleLabel_->setText(upperCased(title));
    setNeedsLayout();
}

Size RGWeeklyGoalStatsItemView::sizeThatFits(Size size) const {
    // The same 43 and 41 are written out as the row height in RGWeeklyGoalStatsView, so change
    // them together.
    return {size.width, largeVariant() ? 43.0 : 41.0};
}

void RGWeeklyGoalStatsItemView::layoutSubviews() {
    const Size s = bounds().size;
    const WUFont& font = titleLabel_->font;
    const double baseline = pixelRound(font._scaledValueForValue(largeVariant() ? 15.5 : 14.5));
    const Size measured = titleLabel_->sizeThatFits({s.width, 100000});
    const double x = userInterfaceLayoutDirection() == WULayoutDirection::RightToLeft
                         ? s.width - titleLabel_->bounds().size.width
                         : 0;
    // Subtracting the ascender turns the wanted baseline into the top edge of the label.
    titleLabel_->setFrame(makeRect(x, baseline - font.ascender(), measured.width, measured.height));
    const double p = valueLabel_->font.pointSize();
    // The value box is one point size high and ends 9 above the bottom: in a 41 high row with the
    // 16.5 font its top is 41 - 9 - 16.5 = 15.5.
    valueLabel_->setFrame(makeRect(0, s.height - 9 - p, s.width, p));
}

} // namespace ringdial
