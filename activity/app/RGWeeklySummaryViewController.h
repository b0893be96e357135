#pragma once

#include "platform/foundation/Value.h"
#include "platform/health/VGUIFormattingManager.h"
#include "platform/ui/WUViewController.h"

#include <memory>
#include <optional>

namespace ringdial {

// The week's summary screen: for now a plain screen holding what it was opened with.
class RGWeeklySummaryViewController : public platform::ui::WUViewController {
public:
    RGWeeklySummaryViewController(std::optional<platform::Dictionary> info,
                                  std::shared_ptr<VGUIFormattingManager> formatting)
        : info_(std::move(info)), formatting_(std::move(formatting)) {}
    std::string className() const override { return "RGWeeklySummaryViewController"; }
    const std::optional<platform::Dictionary>& weeklySummaryInfo() const { return info_; }

private:
    std::optional<platform::Dictionary> info_;
    std::shared_ptr<VGUIFormattingManager> formatting_;
};

} // namespace ringdial
