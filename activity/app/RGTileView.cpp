/*
 * Keeps one replaceable content view inside a tile, creating it at construction and insetting it
 * on each layout pass.
 */
#include "activity/app/RGTileView.h"

namespace ringdial {

using namespace platform::ui;

RGTileView::RGTileView(Rect frame) : VGUITileView(frame) {
    setBackgroundColorForState(WUColor{0.24, 0.24, 0.24, 0.8}, 0);
    setBackgroundColorForState(WUColor{0.14, 0.14, 0.14, 0.8}, 1);
    setBackgroundColorForState(WUColor{0.24, 0.24, 0.24, 0.8}, 2);
    contentView_ = std::make_shared<WUView>(frame);
    addSubview(contentView_);
}

void RGTileView::setContentView(std::shared_ptr<WUView> view) {
    // The old view must leave the hierarchy before the pointer is replaced, or it would stay on
    // the tile with nothing here to remove it. Null leaves the tile empty.
    if (contentView_)
        contentView_->removeFromSuperview();
    contentView_ = std::move(view);
    if (contentView_)
        addSubview(contentView_);
    setNeedsLayout();
}

void RGTileView::layoutSubviews() {
    VGUITileView::layoutSubviews();
    if (contentView_)
        contentView_->setFrame(WUEdgeInsetsInsetRect(
            bounds(), {kContentInset, kContentInset, kContentInset, kContentInset}));
}

} // namespace ringdial
