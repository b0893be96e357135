#pragma once

#include "activity/app/RGWeeklyGoalDigestView.h"
#include "activity/app/RGWeeklyGoalSettingView.h"
#include "activity/app/RGWeeklyGoalStatsView.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>

namespace ringdial {

// The week as the summary dictionary gives it: what each panel of the bulletin reads. Missing
// or odd values read as 0; daily totals that are not numbers are skipped, past the seventh too.
struct RGWeeklySummaryValues {
    double mostRecentGoal = 0;
    int64_t goalAchievedCount = 0;
    std::vector<double> dailyTotals;
    RGWeeklyTotals totals;

    static RGWeeklySummaryValues fromDictionary(const platform::Dictionary& info);
};

// The weekly summary bulletin: the digest, the week's totals and, with a recommendation, the
// goal-setting panel, stacked.
class RGWeeklyGoalBulletinView : public platform::ui::WUView {
public:
    static std::shared_ptr<RGWeeklyGoalBulletinView>
    initWithFrame(platform::ui::Rect frame, const platform::Dictionary& info,
                  double recommendedGoal, int style,
                  std::shared_ptr<VGUIFormattingManager> formattingManager);
    explicit RGWeeklyGoalBulletinView(platform::ui::Rect frame) : WUView(frame) {}
    std::string className() const override { return "RGWeeklyGoalBulletinView"; }

    // The setting panel's goal; none without it.
    std::optional<VTQuantity> weeklyGoal() const;
    platform::ui::Size sizeThatFits(platform::ui::Size size) const override;
    void layoutSubviews() override;

    RGWeeklyGoalDigestView& digestView() { return *digest_; }
    RGWeeklyGoalStatsView& statsView() { return *stats_; }
    RGWeeklyGoalSettingView* settingView() { return setting_.get(); }

private:
    void populate(const platform::Dictionary& info, double recommendedGoal, int style);

    std::shared_ptr<VGUIFormattingManager> formatting_;
    std::shared_ptr<RGWeeklyGoalDigestView> digest_;
    std::shared_ptr<RGWeeklyGoalStatsView> stats_;
    std::shared_ptr<RGWeeklyGoalSettingView> setting_;
};

} // namespace ringdial
