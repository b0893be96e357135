/*
 * Builds a table row from a content view holding one or two labels, and keeps an optional
 * background view beneath it. Changing the background asks for layout, and layoutSubviews() then
 * sizes both views to the cell and places the labels, mirrored where the layout direction calls
 * for it.
 */
#include "platform/ui/toolkit/WUTableViewCell.h"

namespace platform::ui {

namespace {
constexpr double kTextInset = 8;
} // namespace

WUTableViewCell::WUTableViewCell(WUTableViewCellStyle style, std::string reuseIdentifier)
    : style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    addSubview(contentView_);
    contentView_->addSubview(textLabel_);
    // Other styles get no detail label, and layoutSubviews() then gives the text label the full
    // height.
    if (style_ == WUTableViewCellStyle::Subtitle) {
        detailTextLabel_ = std::make_shared<WULabel>();
        detailTextLabel_->font = WUFont::systemFontOfSize(13);
        detailTextLabel_->textColor = WUColor::systemGray();
        contentView_->addSubview(detailTextLabel_);
    }
}

void WUTableViewCell::setBackgroundView(std::shared_ptr<WUView> view) {
    // The old view leaves the hierarchy before its pointer is replaced; passing null just removes
    // it.
    if (backgroundView_)
        backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    // Placed below the content view so that it can't cover the labels.
    if (backgroundView_)
        insertSubviewBelow(backgroundView_, contentView_.get());
    setNeedsLayout();
}

void WUTableViewCell::setSelected(bool selected, bool) {
    selected_ = selected;
}

void WUTableViewCell::setHighlighted(bool highlighted, bool) {
    highlighted_ = highlighted;
}

void WUTableViewCell::prepareForReuse() {
    // Goes through the virtual setters, so a subclass that overrides them sees the reset too.
    setSelected(false, false);
    setHighlighted(false, false);
}

void WUTableViewCell::layoutSubviews() {
    const Rect b = bounds();
    contentView_->setFrame(b);
    if (backgroundView_)
        backgroundView_->setFrame(b);
    // The max keeps the width from going negative in cells narrower than both insets, 16 in all.
    const Rect text =
        makeRect(kTextInset, 0, std::max(0.0, b.size.width - 2 * kTextInset), b.size.height);
    if (!detailTextLabel_) {
        textLabel_->setFrame(flippedForLayoutDirection(text));
        return;
    }
    Rect top, bottom;
    // The title takes the upper 55%: in a cell 40 high it gets 22 and the detail label 18.
    GXRectDivide(text, &top, &bottom, b.size.height * 0.55, RectEdge::MinY);
    textLabel_->setFrame(flippedForLayoutDirection(top));
    detailTextLabel_->setFrame(flippedForLayoutDirection(bottom));
}

} // namespace platform::ui
