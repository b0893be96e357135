/*
 * Stacks a rolling value above a smaller total line, both centred on the middle of the view and
 * then moved apart. Layout keeps the sizes the two labels already have and only positions them, so
 * each must be sized before a layout pass. The gap depends on the digit count that the value view
 * keeps.
 */
#include "activity/app/RGRingContentView.h"

#include "platform/ui/WUScreen.h"
#include "platform/ui/fitness/VGUIFitnessFonts.h"

namespace ringdial {

using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::WUColor;
using platform::ui::WUFont;

RGRingContentView::RGRingContentView(Rect frame) : WUView(frame) {
    const WUFont mono = platform::ui::vu_dromelFontOfSize(0).fontByAddingFeatures(
        {platform::ui::kMonospacedNumbers});
    valueLabel_ = std::make_shared<RGOdometerNumberView>();
    valueLabel_->monoSpaceDescriptor = mono;
    // Size 0 is only a starting point: changePresentedNumberTo takes the real size from
    // monoSpaceDescriptor according to the digit count.
    valueLabel_->font = mono.fontWithSize(0);
    valueLabel_->textAlignment = platform::ui::WUTextAlignment::Center;
    valueLabel_->textColor = WUColor::white();
    valueLabel_->digitBackgroundColor = WUColor::clear();
    valueLabel_->setClipsToBounds(true);
    totalLabel_ = std::make_shared<platform::ui::WULabel>();
    totalLabel_->font = WUFont::systemFontOfSize(12);
    totalLabel_->textAlignment = platform::ui::WUTextAlignment::Center;
    totalLabel_->textColor = WUColor::white();
    totalLabel_->autoresizingMask = platform::ui::WUViewAutoresizingFlexibleWidth |
                                    platform::ui::WUViewAutoresizingFlexibleHeight;
    addSubview(valueLabel_);
    addSubview(totalLabel_);
}

void RGRingContentView::setTotal(const std::string& total) {
    totalLabel_->setText(total);
    // Sized here because layoutSubviews centres whatever size the label has.
    totalLabel_->sizeToFit();
    setNeedsLayout();
}

void RGRingContentView::layoutSubviews() {
    WUView::layoutSubviews();
    const Rect b = bounds();
    const Point middle{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
    const double scale = platform::ui::WUScreen::scale();
    Rect value =
        platform::ui::WURectCenteredAboutPointScale(valueLabel_->frame().size, middle, scale);
    Rect total =
        platform::ui::WURectCenteredAboutPointScale(totalLabel_->frame().size, middle, scale);
    value.origin.y -= kValueRise;
    total.origin.y += kTotalDrop;
    const unsigned digits = valueLabel_->numberOfDigits();
    if (digits >= 4) {
        // Long numbers are set smaller: the two lines close up.
        const double closer = 2.0 * digits - 6;
        value.origin.y += closer;
        total.origin.y -= closer;
    }
    valueLabel_->setFrame(value);
    totalLabel_->setFrame(total);
}

} // namespace ringdial
