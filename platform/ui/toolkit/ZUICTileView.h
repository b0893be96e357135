#pragma once

#include "platform/ui/WUControl.h"
#include "platform/ui/WUView.h"

#include <map>
#include <memory>

namespace platform::ui {

// A tile of a tiled layout: a background colour for each state it can be in (normal,
// highlighted while pressed, disabled, selected), a darkening layer above its content, and
// the easing its layout gives it while it scrolls.
class ZUICTileView : public WUView {
public:
    explicit ZUICTileView(Rect frame = {}) : WUView(frame) {}
    std::string className() const override { return "ZUICTileView"; }

    // A state without a colour of its own shows the normal one.
    void setBackgroundColorForState(const WUColor& color, unsigned state);
    WUColor backgroundColorForState(unsigned state) const;
    unsigned state() const { return state_; }
    void setState(unsigned state);
    void setHighlighted(bool highlighted);

    // Black over the content, clear until someone darkens it; made on first use.
    WUView& darkeningView();

    // 0 at rest in view, towards -1 or 1 as the tile leaves by the top or the bottom.
    virtual void setEasing(double easing) { easing_ = easing; }
    double easing() const { return easing_; }

    // Called before the tile is handed out again; subclasses drop what they showed.
    virtual void prepareForReuse() { setHighlighted(false); }

    void layoutSubviews() override;
    void touchesBegan(WUTouch& touch) override;
    // A finger that moves is scrolling, not pressing.
    void touchesMoved(WUTouch& touch) override;
    void touchesEnded(WUTouch& touch) override;
    void touchesCancelled(WUTouch& touch) override;

private:
    void showStateBackground();

    std::map<unsigned, WUColor> backgrounds_;
    unsigned state_ = WUControlStateNormal;
    double easing_ = 0;
    std::shared_ptr<WUView> darkening_;
};

} // namespace platform::ui
