#pragma once

#include "platform/ui/toolkit/ZUICTileView.h"

namespace platform::ui {

// The tile the fitness screens build on: the toolkit's tile, whose per-state backgrounds
// (normal, highlighted, disabled, selected) and easing its subclasses set.
class VGUITileView : public ZUICTileView {
public:
    explicit VGUITileView(Rect frame = {}) : ZUICTileView(frame) {}
    std::string className() const override { return "VGUITileView"; }
};

} // namespace platform::ui
