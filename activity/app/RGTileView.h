/*
 * Declares a tile that shares ownership of one content view and resizes it during layout.
 */
#pragma once

#include "platform/ui/fitness/VGUITileView.h"

#include <memory>

namespace ringdial {

// A tile whose content view sits 5 points inside its edges.
class RGTileView : public platform::ui::VGUITileView {
public:
    static constexpr double kContentInset = 5;

    explicit RGTileView(platform::ui::Rect frame = {});
    std::string className() const override { return "RGTileView"; }

    const std::shared_ptr<platform::ui::WUView>& contentView() const { return contentView_; }
    // Takes the place of the current content view; null removes it, and contentView() then returns
    // null.
    void setContentView(std::shared_ptr<platform::ui::WUView> view);
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::ui::WUView> contentView_;
};

} // namespace ringdial
