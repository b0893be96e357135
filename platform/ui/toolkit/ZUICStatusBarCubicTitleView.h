#pragma once

#include "platform/ui/WULabel.h"
#include "platform/ui/WUView.h"

#include <memory>
#include <string>

namespace platform::ui {

// A status bar title that turns like a cube from one title to the next: at progress p the
// current title has turned p of the way up and out, the incoming one p of the way in.
class ZUICStatusBarCubicTitleView : public WUView {
public:
    explicit ZUICStatusBarCubicTitleView(Rect frame = {});
    std::string className() const override { return "ZUICStatusBarCubicTitleView"; }

    // Progress is clamped to 0...1; one that is not a number counts as 0.
    void setIncomingTitle(std::string incoming, std::string current, double progress);
    double progress() const { return progress_; }
    WULabel& incomingLabel() { return *incoming_; }
    WULabel& currentLabel() { return *current_; }
    WUColor textColor = WUColor::white();
    WUFont font = WUFont::systemFontOfSize(15, WUFontWeight::Semibold);

    void layoutSubviews() override;

private:
    std::shared_ptr<WULabel> incoming_ = std::make_shared<WULabel>();
    std::shared_ptr<WULabel> current_ = std::make_shared<WULabel>();
    double progress_ = 0;
};

} // namespace platform::ui
