#pragma once

#include "platform/health/RQFriend.h"
#include "platform/ui/WULabel.h"
#include "platform/ui/fitness/VGUITileView.h"
#include "platform/ui/fitness/VTActivityRingView.h"

#include <memory>
#include <optional>

namespace ringdial {

// One row of the friend list: a small ring and three lines, the name and two figures chosen
// by the sort mode.
class RGFriendListTileView : public platform::ui::VGUITileView {
public:
    explicit RGFriendListTileView(platform::ui::Rect frame = {});
    std::string className() const override { return "RGFriendListTileView"; }

    int displayMode() const { return displayMode_; }
    void setDisplayMode(int mode) { displayMode_ = mode; }
    void setFriend(const RQFriend& friendRecord, const std::optional<RQFriendSnapshot>& snapshot);
    // Whether the ring shows the day (not when there is none or its goals are carried forward).
    bool ringShowsDay() const { return ringShowsDay_; }

    const std::shared_ptr<platform::ui::VTActivityRingView>& ringView() const { return ringView_; }
    const std::shared_ptr<platform::ui::WULabel>& line1Label() const { return line1_; }
    const std::shared_ptr<platform::ui::WULabel>& line2Label() const { return line2_; }
    const std::shared_ptr<platform::ui::WULabel>& line3Label() const { return line3_; }

    void layoutSubviews() override;

private:
    void showLines(const RQFriend& friendRecord, const std::optional<RQFriendSnapshot>& snapshot,
                   const VTActivitySummary& summary);

    std::optional<RQFriend> friend_;
    int displayMode_ = 0;
    bool ringShowsDay_ = false;
    std::shared_ptr<platform::ui::VTActivityRingView> ringView_;
    std::shared_ptr<platform::ui::WULabel> line1_, line2_, line3_;
};

} // namespace ringdial
