/*
 * A table cell that carries a button and passes its enabled state on to it.
 */
#pragma once

#include "platform/ui/WUButton.h"
#include "platform/ui/toolkit/WUTableViewCell.h"

#include <memory>

namespace ringdial {

// The form's "Continue" row; off until every metric is set or skipped.
class RGGSSetGoalButtonCell : public platform::ui::WUTableViewCell {
public:
    explicit RGGSSetGoalButtonCell(
        platform::ui::WUTableViewCellStyle style = platform::ui::WUTableViewCellStyle::Default,
        std::string reuseIdentifier = {});
    std::string className() const override { return "RGGSSetGoalButtonCell"; }
    const std::shared_ptr<platform::ui::WUButton>& setGoalButton() const { return button_; }
    // Also swaps the button in the view tree; the new one does not take over the old one's enabled
    // state.
    void setSetGoalButton(std::shared_ptr<platform::ui::WUButton> button);
    void setEnabled(bool enabled);
    void layoutSubviews() override;

private:
    // Shared with the view tree and with callers who copy the pointer from setGoalButton().
    std::shared_ptr<platform::ui::WUButton> button_;
};

} // namespace ringdial
