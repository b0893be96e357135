/*
 * Declares the tile that heads the friends list and names the current sort mode, with its
 * separator and label readable from outside.
 */
#pragma once

#include "platform/ui/WULabel.h"
#include "platform/ui/fitness/VGUITileView.h"

#include <memory>
#include <string>

namespace ringdial {

// The friend list's first tile: a hairline, then "sorted by" over the mode's name.
class RGFriendSortHeaderView : public platform::ui::VGUITileView {
public:
    explicit RGFriendSortHeaderView(platform::ui::Rect frame = {});
    std::string className() const override { return "RGFriendSortHeaderView"; }
    // The colour applies to the mode's name alone; the words above it stay grey. May be called
    // again whenever the mode changes, as it replaces the whole text.
    void setSortHeaderTitle(const std::string& title, const platform::ui::WUColor& color);
    const std::shared_ptr<platform::ui::WULabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::ui::WUView>& separatorView() const { return separator_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::ui::WUView> separator_;
    std::shared_ptr<platform::ui::WULabel> titleLabel_;
};

} // namespace ringdial
