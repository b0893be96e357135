#include "platform/ui/toolkit/ZUICTileView.h"

namespace platform::ui {

void ZUICTileView::setBackgroundColorForState(const WUColor& color, unsigned state) {
    backgrounds_[state] = color;
    showStateBackground();
}

WUColor ZUICTileView::backgroundColorForState(unsigned state) const {
    if (auto it = backgrounds_.find(state); it != backgrounds_.end())
        return it->second;
    if (auto it = backgrounds_.find(WUControlStateNormal); it != backgrounds_.end())
        return it->second;
    return WUColor::clear();
}

void ZUICTileView::setState(unsigned state) {
    state_ = state;
    showStateBackground();
}

void ZUICTileView::setHighlighted(bool highlighted) {
    setState(highlighted ? (state_ | WUControlStateHighlighted)
                         : (state_ & ~unsigned(WUControlStateHighlighted)));
}

void ZUICTileView::showStateBackground() {
    if (!backgrounds_.empty())
        setBackgroundColor(backgroundColorForState(state_));
}

WUView& ZUICTileView::darkeningView() {
    if (!darkening_) {
        darkening_ = std::make_shared<WUView>(bounds());
        darkening_->setBackgroundColor(WUColor::black());
        darkening_->setAlpha(0);
        darkening_->userInteractionEnabled = false;
        darkening_->autoresizingMask =
            WUViewAutoresizingFlexibleWidth | WUViewAutoresizingFlexibleHeight;
        addSubview(darkening_);
    }
    return *darkening_;
}

void ZUICTileView::layoutSubviews() {
    // Whatever subclasses add, the darkening stays on top.
    if (darkening_) {
        bringSubviewToFront(darkening_.get());
        darkening_->setFrame(bounds());
    }
}

void ZUICTileView::touchesBegan(WUTouch& t) {
    setHighlighted(true);
    WUView::touchesBegan(t);
}

void ZUICTileView::touchesMoved(WUTouch& t) {
    setHighlighted(false);
    WUView::touchesMoved(t);
}

void ZUICTileView::touchesEnded(WUTouch& t) {
    setHighlighted(false);
    WUView::touchesEnded(t);
}

void ZUICTileView::touchesCancelled(WUTouch& t) {
    setHighlighted(false);
    WUView::touchesCancelled(t);
}

} // namespace platform::ui
