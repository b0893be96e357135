#pragma once

#include "platform/health/VGActivitySettingsController.h"
#include "platform/ui/WUViewController.h"

#include <memory>

namespace ringdial {

class RGGSMetricsTableViewController;

// Told when the personal metrics form holds all it asks for.
class RGActivitySetupDelegate {
public:
    virtual ~RGActivitySetupDelegate() = default;
    virtual void viewControllerDidCollectActivitySettings(
        RGGSMetricsTableViewController& form,
        const std::shared_ptr<VGActivitySettingsController>& settings) = 0;
};

// The personal metrics form of set-up: for now a plain screen that hands its settings on
// when told to.
class RGGSMetricsTableViewController : public platform::ui::WUViewController {
public:
    explicit RGGSMetricsTableViewController(std::shared_ptr<VGActivitySettingsController> settings)
        : settings_(std::move(settings)) {}
    std::string className() const override { return "RGGSMetricsTableViewController"; }
    void setDelegate(std::weak_ptr<RGActivitySetupDelegate> d) { delegate_ = std::move(d); }
    const std::shared_ptr<VGActivitySettingsController>& settingsController() const {
        return settings_;
    }
    // The Continue button.
    void continueWithSettings() {
        if (auto d = delegate_.lock())
            d->viewControllerDidCollectActivitySettings(*this, settings_);
    }

private:
    std::shared_ptr<VGActivitySettingsController> settings_;
    std::weak_ptr<RGActivitySetupDelegate> delegate_;
};

} // namespace ringdial
