#pragma once

#include "platform/ui/WULabel.h"
#include "platform/ui/WUViewController.h"

#include <string>

namespace ringdial {

// The screen an app shows when the wearer turned off what it needs: the app's name and why.
// Reason 0: fitness tracking is off.
class VGUIAppDisabledViewController : public platform::ui::WUViewController {
public:
    VGUIAppDisabledViewController(std::string appName, int disabledReason)
        : appName_(std::move(appName)), reason_(disabledReason) {}
    std::string className() const override { return "VGUIAppDisabledViewController"; }
    const std::string& appName() const { return appName_; }
    int disabledReason() const { return reason_; }
    std::string message() const;
    void loadView() override;

private:
    std::string appName_;
    int reason_;
};

} // namespace ringdial
