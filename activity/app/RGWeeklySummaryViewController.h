#pragma once

#include "activity/app/RGWeeklyGoalBulletinView.h"
#include "platform/foundation/Value.h"
#include "platform/health/VGUIFormattingManager.h"
#include "platform/ui/WULabel.h"
#include "platform/ui/WUScrollView.h"
#include "platform/ui/WUViewController.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace ringdial {

// The week's summary, opened from the activity page: the bulletin in a scroll view, or a
// not-enough-data text when the week has no goal; "Done" closes it.
class RGWeeklySummaryViewController : public platform::ui::WUViewController {
public:
    RGWeeklySummaryViewController(std::optional<platform::Dictionary> info,
                                  std::shared_ptr<VGUIFormattingManager> formatting)
        : info_(std::move(info)), formatting_(std::move(formatting)) {}
    ~RGWeeklySummaryViewController() override;
    std::string className() const override { return "RGWeeklySummaryViewController"; }
    const std::optional<platform::Dictionary>& weeklySummaryInfo() const { return info_; }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    void _doneButtonPressed();

    // Null until loaded, and for the side not shown.
    const std::shared_ptr<platform::ui::WUScrollView>& scrollView() const { return scroll_; }
    const std::shared_ptr<RGWeeklyGoalBulletinView>& weeklyGoalSummaryView() const {
        return bulletin_;
    }
    const std::shared_ptr<platform::ui::WULabel>& notEnoughDataLabel() const {
        return notEnoughData_;
    }

private:
    std::optional<platform::Dictionary> info_;
    std::shared_ptr<VGUIFormattingManager> formatting_;
    std::shared_ptr<platform::ui::WUScrollView> scroll_;
    std::shared_ptr<RGWeeklyGoalBulletinView> bulletin_;
    std::shared_ptr<platform::ui::WULabel> notEnoughData_;
    uint64_t titleTapObserver_ = 0;
};

} // namespace ringdial
