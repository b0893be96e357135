#include "platform/ui/toolkit/ZUICStatusBarCubicTitleView.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

ZUICStatusBarCubicTitleView::ZUICStatusBarCubicTitleView(Rect frame) : WUView(frame) {
    setClipsToBounds(true);
    addSubview(current_);
    addSubview(incoming_);
}

void ZUICStatusBarCubicTitleView::setIncomingTitle(std::string incoming, std::string current,
                                                   double progress) {
    incoming_->text = std::move(incoming);
    current_->text = std::move(current);
    progress_ = std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0);
    setNeedsLayout();
    layoutIfNeeded();
}

void ZUICStatusBarCubicTitleView::layoutSubviews() {
    const Rect b = bounds();
    const double h = b.size.height;
    for (auto* label : {incoming_.get(), current_.get()}) {
        label->font = font;
        label->textColor = textColor;
        label->textAlignment = WUTextAlignment::Natural;
    }
    current_->setFrame(makeRect(0, -progress_ * h, b.size.width, h));
    incoming_->setFrame(makeRect(0, (1 - progress_) * h, b.size.width, h));
    // Each face dims as it turns away from the wearer.
    current_->setAlpha(1 - progress_);
    incoming_->setAlpha(progress_);
}

} // namespace platform::ui
