/*
 * Shows a title and a message, centred as one block in the view. The setters change a label's text
 * and ask for layout, because the new text can change its height and so move both labels.
 */
#include "platform/ui/toolkit/ZUICContentUnavailableView.h"

#include <algorithm>

namespace platform::ui {

namespace {
constexpr double kMargin = 8;
constexpr double kGap = 4;
} // namespace

ZUICContentUnavailableView::ZUICContentUnavailableView(Rect frame) : WUView(frame) {
    title_->font = WUFont::systemFontOfSize(17, WUFontWeight::Semibold);
    title_->textColor = WUColor::white();
    message_->font = WUFont::systemFontOfSize(14);
    message_->textColor = WUColor::systemGray();
    for (auto* label : {title_.get(), message_.get()}) {
        label->textAlignment = WUTextAlignment::Center;
        label->numberOfLines = 0;
    }
    addSubview(title_);
    addSubview(message_);
}

void ZUICContentUnavailableView::setTitle(std::string title) {
    title_->text = std::move(title);
    setNeedsLayout();
}

void ZUICContentUnavailableView::setMessage(std::string message) {
    message_->text = std::move(message);
    setNeedsLayout();
}

void ZUICContentUnavailableView::layoutSubviews() {
    const Rect b = bounds();
    const double width = std::max(0.0, b.size.width - 2 * kMargin);
    // Measured at the width the labels will get, so the heights allow for wrapped lines.
    const double titleH = title_->sizeThatFits({width, b.size.height}).height;
    const double messageH = message_->sizeThatFits({width, b.size.height}).height;
    // In a view 100 high, a title of 20 and a message of 36 start at (100 - 20 - 4 - 36) / 2 = 20,
    // with the message at 44. Text too tall to fit starts at the top edge.
    const double top = std::max(0.0, (b.size.height - titleH - kGap - messageH) / 2);
    title_->setFrame(makeRect(kMargin, top, width, titleH));
    message_->setFrame(makeRect(kMargin, top + titleH + kGap, width, messageH));
}

} // namespace platform::ui
