/*
 * Joins a message and a list of actions into a view controller that turns each action into a
 * button. Contents are set by the factory before the view loads, since the buttons are built from
 * them once, in viewDidLoad(). A press then goes through choose(), which finds the action by the
 * button's position.
 */
#pragma once

#include "platform/ui/WUButton.h"
#include "platform/ui/WULabel.h"
#include "platform/ui/WUViewController.h"
#include "platform/ui/toolkit/ZUICAlertSheetAction.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

// A full-screen sheet: a message above one button per action. Pressing a button takes the
// sheet away, then runs the action's handler.
class ZUICAlertSheetController : public WUViewController {
public:
    // The sheet comes back in a shared_ptr, which choose() relies on to keep it alive during a
    // press.
    static std::shared_ptr<ZUICAlertSheetController>
    alertSheetControllerWithActions(std::vector<std::shared_ptr<ZUICAlertSheetAction>> actions,
                                    std::string message, int style);
    std::string className() const override { return "ZUICAlertSheetController"; }

    const std::vector<std::shared_ptr<ZUICAlertSheetAction>>& actions() const { return actions_; }
    const std::string& message() const { return message_; }
    int style() const { return style_; }
    WULabel& messageLabel() { return *messageLabel_; }
    const std::vector<std::shared_ptr<WUButton>>& buttons() const { return buttons_; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    void choose(size_t index);

    std::vector<std::shared_ptr<ZUICAlertSheetAction>> actions_;
    std::string message_;
    int style_ = 0;
    std::shared_ptr<WULabel> messageLabel_ = std::make_shared<WULabel>();
    // Empty until viewDidLoad(); after that buttons_[i] belongs to actions_[i].
    std::vector<std::shared_ptr<WUButton>> buttons_;
};

} // namespace platform::ui
