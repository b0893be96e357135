/*
 * Shows one wrapping text row, whose label is made by the first setText; before that, layout
 * leaves the row empty and the measured height is just the padding. Measuring and layout take the
 * same inset off both sides, so the height is worked out for the width the text is drawn in.
 */
#include "activity/app/RGGSLabelCell.h"

#include "platform/ui/fitness/VGUIFitnessFonts.h"
#include "platform/ui/fitness/VGUIMetricColors.h"

namespace ringdial {

using namespace platform::ui;

RGGSLabelCell::RGGSLabelCell(WUTableViewCellStyle style, std::string reuseIdentifier)
    : WUTableViewCell(style, std::move(reuseIdentifier)) {
    setBackgroundColor(WUColor::black());
    selectionStyle = WUTableViewCellSelectionStyle::None;
}

void RGGSLabelCell::setText(const std::string& text) {
    // The label is tested too, because text_ starts empty: a first call with an empty text must
    // still make the label.
    if (label_ && text == text_)
        return;
    text_ = text;
    if (!label_) {
        label_ = std::make_shared<WULabel>();
        label_->font = vu_bodyShortFont();
        label_->textColor = VGUIMetricColors::systemGrayTextColor();
        label_->setBackgroundColor(WUColor::black());
        label_->numberOfLines = 0;
        contentView().addSubview(label_);
    }
    label_->setText(text_);
    label_->sizeToFit();
    setNeedsLayout();
}

Size RGGSLabelCell::labelSizeThatFitsWidth(double width) const {
    if (!label_)
        return {width, kHorizontalInset};
    // A cell width of 200 leaves 200 - 6 = 194 for the text, and the huge height lets it wrap
    // freely. A text 40 high gives a row of 43.
    Size fitted = label_->sizeThatFits({width - 2 * kHorizontalInset, 100000});
    fitted.height += kHorizontalInset;
    return fitted;
}

void RGGSLabelCell::layoutSubviews() {
    WUTableViewCell::layoutSubviews();
    if (!label_)
        return;
    const Rect b = bounds();
    label_->setFrame(makeRect(b.origin.x + kHorizontalInset, b.origin.y,
                              b.size.width - 2 * kHorizontalInset, b.size.height));
}

} // namespace ringdial
