/*
 * Declares a layer that holds a week's totals, the goal and the value range derived from them, and
 * paints them through its own delegate method. Data and range are set at construction and have no
 * setters, so new totals call for a new layer. Create it with initWithDailyTotals, which also sets
 * the delegate.
 */
#pragma once

#include "platform/ui/JXTextAttributes.h"
#include "platform/ui/LQLayer.h"
#include "platform/ui/fitness/VGUIMetricColors.h"

#include <memory>
#include <string>
#include <vector>

namespace ringdial {

// The week's bars under the digest: one per day of the fitness week against a line at the
// daily move goal, the days' very short names under the columns.
class RGWeeklyGoalGraphLayer : public platform::ui::LQLayer,
                               public platform::ui::LQLayerDelegate,
                               public std::enable_shared_from_this<RGWeeklyGoalGraphLayer> {
public:
    static std::shared_ptr<RGWeeklyGoalGraphLayer>
    initWithDailyTotals(std::vector<double> dailyTotals, double dailyGoal,
                        const platform::ui::VGUIMetricColors& colors);
    RGWeeklyGoalGraphLayer(std::vector<double> dailyTotals, double dailyGoal,
                           const platform::ui::VGUIMetricColors& colors);

    // Draws nothing at all, day names included, when the goal is zero, negative or not finite.
    void drawLayerInContext(platform::ui::LQLayer& layer, platform::gfx::Context& ctx) override;

    double minRange() const { return minRange_; }
    double maxRange() const { return maxRange_; }
    const std::vector<std::string>& days() const { return days_; }
    const platform::ui::WUColor& metColor() const { return metColor_; }
    const platform::ui::WUColor& goalColor() const { return goalColor_; }

private:
    void computeRange();
    void drawDay(platform::gfx::Context& ctx, int column, double centre, float scale) const;

    std::vector<double> dailyTotals_;
    double dailyGoal_;
    // Starts high so that a smaller total or goal replaces it; the low end therefore never passes
    // 9000 after the 0.9 factor.
    double minRange_ = 10000;
    double maxRange_ = 0;
    std::vector<std::string> days_;
    platform::ui::JXTextAttributes dayAttributes_;
    platform::ui::JXTextAttributes dimmedDayAttributes_;
    platform::ui::WUColor metColor_;
    platform::ui::WUColor goalColor_;
};

} // namespace ringdial
