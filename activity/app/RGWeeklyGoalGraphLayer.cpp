/*
 * Draws seven day columns and a goal line into a layer that serves as its own delegate.
 * computeRange fixes the value range once in the constructor, and drawLayerInContext turns it into
 * a points-per-unit scale that the goal line and drawDay both use, so bars and line stay
 * comparable. Totals are matched to columns by position, the first being the first day of the
 * fitness week.
 */
#include "activity/app/RGWeeklyGoalGraphLayer.h"

#include "platform/foundation/JXDateFormatter.h"
#include "platform/health/VTFitnessWeek.h"
#include "platform/ui/JXAttributedString.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/WUView.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ringdial {

using namespace platform::ui;

std::shared_ptr<RGWeeklyGoalGraphLayer>
RGWeeklyGoalGraphLayer::initWithDailyTotals(std::vector<double> dailyTotals, double dailyGoal,
                                            const VGUIMetricColors& colors) {
    auto layer =
        std::make_shared<RGWeeklyGoalGraphLayer>(std::move(dailyTotals), dailyGoal, colors);
    // Set here because the constructor has no shared pointer to the layer yet.
    layer->delegate = layer;
    return layer;
}

RGWeeklyGoalGraphLayer::RGWeeklyGoalGraphLayer(std::vector<double> dailyTotals, double dailyGoal,
                                               const VGUIMetricColors& colors)
    : dailyTotals_(std::move(dailyTotals)), dailyGoal_(dailyGoal),
      days_(platform::JXDateFormatter().veryShortWeekdaySymbols()),
      metColor_(colors.nonGradientTextColor), goalColor_(WUColor::white().withAlpha(0.4)) {
    contentsScale = WUScreen::scale();
    dayAttributes_.font = WUFont::systemFontOfSize(12);
    dayAttributes_.foregroundColor = WUColor::white();
    dimmedDayAttributes_.font = WUFont::systemFontOfSize(12);
    dimmedDayAttributes_.foregroundColor = WUColor{0.3, 0.3, 0.3, 1};
    computeRange();
}

void RGWeeklyGoalGraphLayer::computeRange() {
    for (double v : dailyTotals_) {
        // Days without a positive total are left out, or one empty day would pull the bottom of
        // the range to 0.
        if (v > 0) {
            minRange_ = std::min(minRange_, v);
            maxRange_ = std::max(maxRange_, v);
        }
    }
    minRange_ = std::min(minRange_, dailyGoal_);
    maxRange_ = std::max(maxRange_, dailyGoal_);
    minRange_ = std::ceil(minRange_ * 0.9);
    // Adds headroom when no day beat the goal. Totals of 300 and 400 with a goal of 500 give 270
    // to 550; a day of 620 makes it 270 to 620 instead.
    if (maxRange_ == dailyGoal_)
        maxRange_ = std::floor(maxRange_ * 1.1);
    // A goal too small to make a range still gets a scale.
    if (maxRange_ <= minRange_)
        maxRange_ = minRange_ + 1;
}

void RGWeeklyGoalGraphLayer::drawLayerInContext(LQLayer&, platform::gfx::Context& ctx) {
    if (dailyGoal_ < std::numeric_limits<double>::epsilon() || !std::isfinite(dailyGoal_))
        return;
    const Rect b = bounds();
    const double W = b.size.width, H = b.size.height;
    // The 3 points kept free at the top are half the bar width, room for the round cap. The
    // divisor is positive because computeRange keeps the maximum above the minimum. With a height
    // of 47.5 and a range of 270 to 620, a goal of 500 lands at y 18.
    const float scale = float(H - 3) / float(maxRange_ - minRange_);

    const double goalY = std::floor(H - (dailyGoal_ - minRange_) * scale);
    ctx.save();
    ctx.setStrokeColor(goalColor_);
    ctx.setLineWidth(1);
    ctx.moveTo({0, goalY});
    ctx.lineTo({W, goalY});
    ctx.strokePath();
    ctx.restore();

    ctx.setLineCap(platform::gfx::LineCap::Round);
    ctx.setLineWidth(6);
    const int n = VTDaysInAWeek;
    const double column = W / n;
    const bool rtl = WUView::userInterfaceLayoutDirection() == WULayoutDirection::RightToLeft;
    for (int i = 0; i < n; ++i) {
        double centre = std::floor(float(i * column + column / 2)) + 0.5;
        if (rtl)
            centre = W - centre;
        drawDay(ctx, i, centre, scale);
    }
}

void RGWeeklyGoalGraphLayer::drawDay(platform::gfx::Context& ctx, int i, double centre,
                                     float scale) const {
    const Rect b = bounds();
    const double H = b.size.height;
    const int n = VTDaysInAWeek;
    const int f = VTFirstDayOfWeekForWeeklyGoalCalculations();
    // Turns the one-based first weekday into a zero-based index that wraps at the end: with f = 2,
    // column 0 gives 1 and column 6 gives 0.
    const size_t index = size_t(((f + i) % n + n - 1) % n);
    const bool filled = size_t(i) < dailyTotals_.size();
    if (index < days_.size()) {
        JXAttributedString label(days_[index], filled ? dayAttributes_ : dimmedDayAttributes_);
        const Size size =
            label.boundingRectWithSize({50, 50}, JXStringDrawingUsesLineFragmentOrigin).size;
        const auto& attributes = filled ? dayAttributes_ : dimmedDayAttributes_;
        auto run = label.textRun(*attributes.font, *attributes.foregroundColor, false);
        run.origin = {std::floor(float(centre - size.width / 2)) + 0.5,
                      H - std::floor(float(size.height))};
        ctx.drawText(run);
    }
    if (!filled)
        return;
    const float v = float(dailyTotals_[size_t(i)]);
    // A day with a total of 0 keeps the bright name but gets no bar.
    if (v == 0 || !std::isfinite(v))
        return;
    ctx.save();
    ctx.setStrokeColor(v < dailyGoal_ ? goalColor_ : metColor_);
    ctx.moveTo({centre, H});
    ctx.lineTo({centre, std::ceil(float(H) - (v - float(minRange_)) * scale)});
    ctx.strokePath();
    ctx.restore();
}

} // namespace ringdial
