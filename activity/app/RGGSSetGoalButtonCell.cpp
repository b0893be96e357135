/*
 * Fills a table cell with one button that starts disabled and is switched on from outside. The
 * constructor installs the button through the same setter that can later replace it, and
 * layoutSubviews fits it to the cell.
 */
#include "activity/app/RGGSSetGoalButtonCell.h"

#include "activity/app/RGLocalizedString.h"
#include "activity/app/WUButtonUtilities.h"
#include "platform/ui/fitness/VGUIFitnessFonts.h"

namespace ringdial {

using namespace platform::ui;

RGGSSetGoalButtonCell::RGGSSetGoalButtonCell(WUTableViewCellStyle style,
                                             std::string reuseIdentifier)
    : WUTableViewCell(style, std::move(reuseIdentifier)) {
    auto button = WUButtonUtilities::buttonWithTitle(RGLocalizedString("Continue", "Continue"));
    button->titleLabel().font = vu_bodyEmphasizeFont();
    // Must precede setEnabled below, which dereferences button_.
    setSetGoalButton(button);
    setBackgroundColor(WUColor::black());
    selectionStyle = WUTableViewCellSelectionStyle::None;
    setEnabled(false);
}

void RGGSSetGoalButtonCell::setSetGoalButton(std::shared_ptr<WUButton> button) {
    // Takes the old button out first, so that two never lie on top of each other.
    if (button_)
        button_->removeFromSuperview();
    button_ = std::move(button);
    if (button_)
        addSubview(button_);
}

void RGGSSetGoalButtonCell::setEnabled(bool enabled) {
    button_->setEnabled(enabled);
    button_->userInteractionEnabled = enabled;
}

void RGGSSetGoalButtonCell::layoutSubviews() {
    WUTableViewCell::layoutSubviews();
    const Rect b = bounds();
    // Keeps 1 free on each side and 5 more on top: a 100 by 50 cell gets a 98 by 43 button at (1,
    // 6).
    button_->setFrame(Rect{{1, 1 + 5}, {b.size.width - 2, b.size.height - 2 - 5}});
}

} // namespace ringdial
