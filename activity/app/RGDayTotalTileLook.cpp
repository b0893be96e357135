/*
 * Builds and places the title and value labels the day-total tiles share, so a tile supplies its
 * text and calls placeLabel from its layout. Font sizes and baselines come from one of two
 * constant tables, chosen by device variant at each call. placeLabel measures the label afresh, so
 * its text may change between layouts.
 */
#include "activity/app/RGDayTotalTileLook.h"

#include "platform/foundation/JXLocale.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/fitness/VGUIFitnessFonts.h"

#include <algorithm>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace ringdial {

using namespace platform::ui;

namespace {

struct Look {
    double titleFontSize, valueFontSize, titleBaseline, valueBelowTitle;
};
// Device variant 1 (the larger screen), then every other variant.
constexpr Look kLarge{13, 28.5, 19.5, 26.5};
constexpr Look kSmall{12, 27, 17, 23};
constexpr double kSideInset = 5;

const Look& look() {
    return WUScreen::zuic_deviceVariant() == 1 ? kLarge : kSmall;
}

} // namespace

const WUColor& RGDayTotalTileLook::tileColor() {
    static const WUColor color{29.0 / 255, 29.0 / 255, 29.0 / 255, 1};
    return color;
}

void RGDayTotalTileLook::applyBackground(VGUITileView& tile) {
    for (unsigned state : {0u, 1u, 2u})
        tile.setBackgroundColorForState(tileColor(), state);
}

std::shared_ptr<WULabel> RGDayTotalTileLook::makeTitleLabel(const std::string& title) {
    auto label = std::make_shared<WULabel>();
    label->font = WUFont::systemFontOfSize(look().titleFontSize);
    label->textColor = WUColor::rgb(142, 142, 147);
    label->setBackgroundColor(tileColor());
    label->setText(title);
    label->sizeToFit();
    return label;
}

WUFont RGDayTotalTileLook::valueFont() {
    return vu_dromelFontOfSize(look().valueFontSize);
}

std::shared_ptr<WULabel> RGDayTotalTileLook::makeValueLabel() {
    auto label = std::make_shared<WULabel>();
    label->font = valueFont().fontByAddingFeatures({kLowerCaseSmallCaps});
    label->textColor = WUColor::white();
    label->setBackgroundColor(tileColor());
    label->setText("0");
    label->sizeToFit();
    return label;
}

double RGDayTotalTileLook::titleBaseline() {
    return look().titleBaseline;
}

// The value line is reckoned from the title's baseline: 19.5 + 26.5 = 46 on variant 1, 17 + 23 =
// 40 on the others.
double RGDayTotalTileLook::valueBaseline() {
    return look().titleBaseline + look().valueBelowTitle;
}

void RGDayTotalTileLook::placeLabel(WULabel& label, const VGUITileView& tile, double baseline) {
    const Size fitted = label.sizeThatFits({-1, -1});
    const double tileWidth = tile.bounds().size.width;
    // A tile 100 wide leaves at most 90 for the label; one narrower than 10 gives 0 instead of a
    // negative width.
    const double width = std::max(0.0, std::min(fitted.width, tileWidth - 2 * kSideInset));
    const double x =
        tile._shouldReverseLayoutDirection() ? tileWidth - kSideInset - width : kSideInset;
    // Sized first at y 0, so the baseline offset below is read from a label that already has its
    // final size.
    label.setFrame({{x, 0}, {width, fitted.height}});
    // With baseline 40, height 30 and offset 6, y is 16: the bottom lies at 46 and the baseline 6
    // above it, at 40.
    const double y = baseline - fitted.height + label._baselineOffsetFromBottom();
    label.setFrame({{x, y}, {width, fitted.height}});
}

std::string RGDayTotalTileLook::localizedUppercaseString(const std::string& text) {
    const icu::Locale locale(platform::JXLocale::currentLocaleIdentifier().c_str());
    std::string out;
    // The locale matters: in Turkish a plain i becomes a dotted capital. The result can also be
    // longer than the input, as German ß turns into SS.
    icu::UnicodeString::fromUTF8(text).toUpper(locale).toUTF8String(out);
    return out;
}

} // namespace ringdial
