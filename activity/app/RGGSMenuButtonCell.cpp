/*
 * Draws a metric row as a title and a value over a rounded coloured layer, and works out how tall
 * such a row must be. The setters change the labels and ask for layout; layoutSubviews then picks
 * one of three arrangements from showBothLabels_ and isSet_. preferredHeightForTitle is static, so
 * a table can size a row before it has a cell. It uses the same fonts and insets as the layout,
 * and the two must be changed together.
 */
#include "activity/app/RGGSMenuButtonCell.h"

#include "activity/app/RGLocalizedString.h"
#include "platform/ui/JXAttributedString.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/fitness/VGUIMetricColors.h"

#include <cmath>

namespace ringdial {

using namespace platform::ui;

namespace {

constexpr double kInset = 7;
constexpr double kMeasureLimit = 1000;

bool largeVariant() {
    return WUScreen::zuic_deviceVariant() == 1;
}
// Used both for the title label and for measuring in preferredHeightForTitle, so a title is
// measured in the font it is drawn in.
WUFont titleFont() {
    return WUFont::systemFontOfSize(largeVariant() ? 16 : 15);
}
WUFont valueFont() {
    return WUFont::systemFontOfSize(largeVariant() ? 13 : 12);
}
WUColor dimmedBlack() {
    return WUColor::black().withAlpha(0.5);
}
Rect integral(Rect r) {
    const double x = std::floor(r.minX()), y = std::floor(r.minY());
    return Rect{{x, y}, {std::ceil(r.maxX()) - x, std::ceil(r.maxY()) - y}};
}
// The text wraps at the given width, so the result covers its lines together, up to the measuring
// limit.
double measuredHeight(const std::string& text, const WUFont& font, double width) {
    JXTextAttributes attributes;
    attributes.font = font;
    return JXAttributedString(text, attributes)
        .boundingRectWithSize(Size{width, kMeasureLimit}, JXStringDrawingUsesLineFragmentOrigin)
        .size.height;
}
// The wide limit leaves a short text on one line, which gives its natural width.
double measuredWidth(const std::string& text, const WUFont& font) {
    JXTextAttributes attributes;
    attributes.font = font;
    return JXAttributedString(text, attributes)
        .boundingRectWithSize(Size{kMeasureLimit, kMeasureLimit},
                              JXStringDrawingUsesLineFragmentOrigin)
        .size.width;
}

} // namespace

RGGSMenuButtonCell::RGGSMenuButtonCell(WUTableViewCellStyle style, std::string reuseIdentifier)
    : WUTableViewCell(style, std::move(reuseIdentifier)) {
    backgroundColorLayer_ = std::make_shared<LQLayer>();
    backgroundColorLayer_->backgroundColor = VGUIMetricColors::energyColors().nonGradientTextColor;
    backgroundColorLayer_->cornerRadius = 5;
    layer().addSublayer(backgroundColorLayer_);
    titleLabel_ = std::make_shared<WULabel>();
    titleLabel_->numberOfLines = 0;
    titleLabel_->textColor = WUColor::white();
    titleLabel_->font = titleFont();
    contentView().addSubview(titleLabel_);
    valueLabel_ = std::make_shared<WULabel>();
    // Writes through valueLabel_, so the label must already exist.
    showUnsetValue();
    contentView().addSubview(valueLabel_);
    setBackgroundColor(WUColor::black());
    selectionStyle = WUTableViewCellSelectionStyle::None;
}

void RGGSMenuButtonCell::showUnsetValue() {
    valueLabel_->setText(RGLocalizedString("SET", "SET"));
    valueLabel_->textColor = dimmedBlack();
    valueLabel_->font = valueFont();
}

void RGGSMenuButtonCell::setTitle(const std::string& title) {
    if (title == title_)
        return;
    title_ = title;
    titleLabel_->setText(title);
    setNeedsLayout();
}

// A present value counts as set even when it is an empty string; only nullopt brings back the
// unset look.
void RGGSMenuButtonCell::setMetricsValue(const std::optional<std::string>& value) {
    if (value) {
        isSet_ = true;
        valueLabel_->setText(*value);
        valueLabel_->textColor = WUColor::white();
        valueLabel_->font = WUFont::systemFontOfSize(largeVariant() ? 16 : 15);
    } else {
        showUnsetValue();
    }
    setNeedsLayout();
}

void RGGSMenuButtonCell::setShowBothLabels(bool show) {
    showBothLabels_ = show;
    setNeedsLayout();
}

// The base height already has room for one line, so only the extra lines are added. With a line
// height of 19 on the large variant, a two-line title measures 38, above 1.5 * 19 = 28.5, and
// gives 47.5 + 38 - 19 = 66.5. The factor of 1.5 keeps a small measuring difference from counting
// as a second line.
double RGGSMenuButtonCell::preferredHeightForTitle(const std::string& title, double cellWidth,
                                                   bool showsBothLabels) {
    const double base = largeVariant() ? 47.5 : 41.5;
    // With both labels shown, the title loses the width of "Skip" in the value font and a gap of
    // 5, so it may wrap sooner.
    const double reserved =
        showsBothLabels ? measuredWidth(RGLocalizedString("Skip", "Skip"), valueFont()) + 5 : 0;
    const double height = measuredHeight(title, titleFont(), cellWidth - 2 * kInset - reserved);
    const double line = titleFont().lineHeight();
    return height > 1.5 * line ? base + height - line : base;
}

void RGGSMenuButtonCell::layoutSubviews() {
    WUTableViewCell::layoutSubviews();
    const double W = bounds().size.width, H = bounds().size.height;
    const bool rtl = _shouldReverseLayoutDirection();
    const Rect content = contentView().frame();
    backgroundColorLayer_->setFrame(Rect{{content.minX() + 1, content.minY() + 2},
                                         {content.size.width - 2, content.size.height - 4}});
    // Undoes the hiding done further down, since a cell can be laid out again after its mode has
    // changed.
    titleLabel_->setHidden(false);
    if (showBothLabels_) {
        valueLabel_->sizeToFit();
        const Size v = valueLabel_->bounds().size;
        // In a cell 200 wide a value 30 wide starts at 200 - 30 - 7 = 163, or at 7 when the layout
        // runs right to left.
        valueLabel_->setFrame(
            integral(Rect{{rtl ? kInset : W - v.width - kInset, H / 2 - v.height / 2}, v}));
        // The title gets what the value leaves: 200 - 14 - 5 - 30 = 151 in the same example. The
        // value is therefore sized first, and a long title wraps instead of running under it.
        const double available = contentView().bounds().size.width - 2 * kInset - 5 - v.width;
        const Size t = titleLabel_->sizeThatFits(Size{available, kMeasureLimit});
        titleLabel_->setFrame(
            integral(Rect{{rtl ? W - t.width - kInset : kInset, H / 2 - t.height / 2 - 1}, t}));
    } else if (isSet_) {
        // There is no room for both, so the known value takes the title's place at the leading
        // edge and the title is hidden.
        valueLabel_->sizeToFit();
        const Size v = valueLabel_->bounds().size;
        valueLabel_->setFrame(
            integral(Rect{{rtl ? W - v.width - kInset : kInset, H / 2 - v.height / 2 - 1}, v}));
        titleLabel_->setHidden(true);
    } else {
        titleLabel_->sizeToFit();
        const Size t = titleLabel_->bounds().size;
        titleLabel_->setFrame(
            Rect{{rtl ? W - t.width - kInset : kInset, H / 2 - t.height / 2 - 1}, t});
        titleLabel_->textColor = dimmedBlack();
    }
}

} // namespace ringdial
