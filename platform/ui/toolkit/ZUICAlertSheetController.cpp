/*
 * Lays a message over a column of buttons and runs the chosen action. The factory stores the
 * actions, viewDidLoad() makes one button for each in the same order, and layout stacks them up
 * from the bottom edge, leaving the rest to the message. A press reaches choose() with the
 * button's index, which is also the action's.
 */
#include "platform/ui/toolkit/ZUICAlertSheetController.h"

namespace platform::ui {

namespace {
constexpr double kMargin = 6;
constexpr double kButtonHeight = 36;
constexpr double kButtonGap = 4;

WUColor buttonColor(ZUICAlertSheetAction::Style style) {
    if (style == ZUICAlertSheetAction::Style::Destructive)
        return WUColor::rgb(255, 59, 48);
    // Cancel and Default buttons share this dark grey; only Destructive stands out.
    return WUColor::rgb(51, 51, 53);
}
} // namespace

std::shared_ptr<ZUICAlertSheetController> ZUICAlertSheetController::alertSheetControllerWithActions(
    std::vector<std::shared_ptr<ZUICAlertSheetAction>> actions, std::string message, int style) {
    auto sheet = std::make_shared<ZUICAlertSheetController>();
    sheet->actions_ = std::move(actions);
    sheet->message_ = std::move(message);
    sheet->style_ = style;
    return sheet;
}

void ZUICAlertSheetController::viewDidLoad() {
    view()->setBackgroundColor(WUColor::black());
    messageLabel_->text = message_;
    messageLabel_->numberOfLines = 0;
    messageLabel_->font = WUFont::systemFontOfSize(15);
    messageLabel_->textAlignment = WUTextAlignment::Center;
    view()->addSubview(messageLabel_);
    for (size_t i = 0; i < actions_.size(); ++i) {
        auto button = std::make_shared<WUButton>();
        button->setTitle(actions_[i]->title(), WUControlStateNormal);
        button->setBackgroundColor(buttonColor(actions_[i]->style()));
        button->layer().cornerRadius = 8;
        // Captures the index rather than the action, so actions_ must keep its order once the
        // buttons exist.
        button->addTarget(
            this, [this, i](WUControl&, unsigned) { choose(i); }, WUControlEventTouchUpInside);
        buttons_.push_back(button);
        view()->addSubview(button);
    }
}

void ZUICAlertSheetController::viewDidLayoutSubviews() {
    const Rect b = view()->bounds();
    const double width = b.size.width - 2 * kMargin;
    double y = b.size.height - kMargin;
    // Runs from the last button to the first, so the first action ends up on top. Testing before
    // the decrement keeps the unsigned index from wrapping, also with no buttons.
    for (size_t i = buttons_.size(); i-- > 0;) {
        y -= kButtonHeight;
        buttons_[i]->setFrame(makeRect(kMargin, y, width, kButtonHeight));
        y -= kButtonGap;
    }
    // With height 200 and two buttons, their tops are at 158 and 118, y ends at 114, and the
    // message gets 114 - 6 = 108. The max covers buttons that leave no room.
    messageLabel_->setFrame(makeRect(kMargin, kMargin, width, std::max(0.0, y - kMargin)));
}

void ZUICAlertSheetController::choose(size_t index) {
    // Holds the sheet until this method returns, even if dismissing it drops the other owners.
    auto keep = shared_from_this();
    auto action = actions_.at(index);
    // A sheet that nobody presented has nothing to dismiss, so its action runs at once.
    if (!presentingViewController())
        return action->perform();
    // The callback holds the action itself, so it can run after the sheet is gone.
    dismissViewControllerAnimated(true, [action] { action->perform(); });
}

} // namespace platform::ui
