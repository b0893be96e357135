/*
 * Turns a weekly summary dictionary into a vertical stack of two or three panels. fromDictionary
 * converts the raw values once, and populate hands them to the digest, stats and optional
 * goal-setting views, which share one formatting manager. sizeThatFits and layoutSubviews add up
 * the same gaps, so a change to one has to be made in the other. Both dereference the digest and
 * stats views, so the view has to come from initWithFrame, which fills them in.
 */
#include "activity/app/RGWeeklyGoalBulletinView.h"

#include "platform/health/VTWeeklySummaryInfo.h"
#include "platform/ui/toolkit/DRUISBulletinLongLookLayoutAttributes.h"

#include <cmath>

namespace ringdial {

using namespace platform::ui;

namespace {

double number(const platform::Dictionary& info, const char* key) {
    auto it = info.find(key);
    if (it == info.end() || !it->second.isNumber())
        return 0;
    const double v = it->second.asDouble();
    // Non-finite values become 0 as well, so a NaN does not reach count(), whose range tests would
    // let it through to the cast.
    return std::isfinite(v) ? v : 0;
}

int32_t count(const platform::Dictionary& info, const char* key) {
    const double v = number(info, key);
    // Converting a double outside the int32_t range is undefined behaviour, so large values are
    // pinned first: 3e9 gives INT32_MAX, while 12.9 is just truncated to 12.
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return int32_t(v);
}

double inset() {
    return DRUISBulletinLongLookLayoutAttributes::sharedInstance().platterLeftRightInset();
}

} // namespace

RGWeeklySummaryValues RGWeeklySummaryValues::fromDictionary(const platform::Dictionary& info) {
    RGWeeklySummaryValues v;
    v.mostRecentGoal = number(info, kVTWeeklySummaryInfoMostRecentGoalKey);
    v.goalAchievedCount = count(info, kVTWeeklySummaryInfoGoalAchievedCountKey);
    if (auto it = info.find(kVTWeeklySummaryInfoDailyTotalsKey);
        it != info.end() && it->second.isArray()) {
        for (const auto& day : it->second.asArray()) {
            if (v.dailyTotals.size() == 7)
                break;
            // Dropping an entry moves later days up one place, while a non-finite number keeps its
            // place as 0: 300, text, 400 gives two totals, but 300, NaN, 400 gives three.
            if (!day.isNumber())
                continue;
            const double kcal = day.asDouble();
            v.dailyTotals.push_back(std::isfinite(kcal) ? kcal : 0);
        }
    }
    v.totals.energyInCalories = number(info, kVTWeeklySummaryInfoTotalEnergyBurnKey);
    v.totals.steps = count(info, kVTWeeklySummaryInfoTotalStepsKey);
    v.totals.isWheelchairUser = count(info, kVTWeeklySummaryInfoWheelchairUseKey) == 2;
    v.totals.pushCount = count(info, kVTWeeklySummaryInfoTotalPushCountKey);
    v.totals.distanceInMeters = number(info, kVTWeeklySummaryInfoTotalDistanceKey);
    v.totals.flights = count(info, kVTWeeklySummaryInfoFlightsClimbedKey);
    v.totals.briskMinutes = number(info, kVTWeeklySummaryInfoTotalBriskMinutesKey);
    // Counts the entries kept, so it has to follow the loop and is at most 7.
    v.totals.days = int32_t(v.dailyTotals.size());
    return v;
}

std::shared_ptr<RGWeeklyGoalBulletinView>
RGWeeklyGoalBulletinView::initWithFrame(Rect frame, const platform::Dictionary& info,
                                        double recommendedGoal, int style,
                                        std::shared_ptr<VGUIFormattingManager> formattingManager) {
    auto view = std::make_shared<RGWeeklyGoalBulletinView>(frame);
    view->formatting_ = std::move(formattingManager);
    view->populate(info, recommendedGoal, style);
    return view;
}

void RGWeeklyGoalBulletinView::populate(const platform::Dictionary& info, double recommendedGoal,
                                        int style) {
    const auto values = RGWeeklySummaryValues::fromDictionary(info);
    digest_ = RGWeeklyGoalDigestView::initWithMostRecentWeeklyGoal(
        values.mostRecentGoal, values.goalAchievedCount, values.dailyTotals,
        style == 0 ? DRUISRectCornerBottomLeft | DRUISRectCornerBottomRight
                   : DRUISRectCornerAllCorners,
        formatting_);
    addSubview(digest_);
    stats_ = RGWeeklyGoalStatsView::initWithTotals(values.totals, formatting_);
    addSubview(stats_);
    // -1 or less leaves out the setting panel. 0 shows it starting from the most recent goal
    // without a recommendation, and 400 shows it starting from 400 as a recommended goal.
    if (recommendedGoal > -1.0) {
        const double kcal = recommendedGoal == 0 ? values.mostRecentGoal : recommendedGoal;
        setting_ = RGWeeklyGoalSettingView::initWithRecommendedNewGoal(
            VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), kcal), recommendedGoal != 0,
            formatting_);
        addSubview(setting_);
    }
}

std::optional<VTQuantity> RGWeeklyGoalBulletinView::weeklyGoal() const {
    if (!setting_)
        return std::nullopt;
    return setting_->weeklyGoal();
}

Size RGWeeklyGoalBulletinView::sizeThatFits(Size size) const {
    const Size inner{size.width - 2 * inset(), size.height};
    double height =
        digest_->sizeThatFits(inner).height + 2 + stats_->sizeThatFits(inner).height + 8;
    if (setting_)
        height += setting_->sizeThatFits(inner).height + 2;
    return {size.width, height};
}

void RGWeeklyGoalBulletinView::layoutSubviews() {
    Rect b = bounds();
    b.origin.x += inset();
    b.size.width -= 2 * inset();
    const Size digest = digest_->sizeThatFits(b.size);
    digest_->setFrame({b.origin, digest});
    const Size stats = stats_->sizeThatFits(b.size);
    stats_->setFrame({{b.origin.x, digest_->frame().maxY() + 2}, stats});
    double bottom = stats_->frame().maxY();
    if (setting_) {
        const Size setting = setting_->sizeThatFits(b.size);
        setting_->setFrame({{b.origin.x, bottom + 2}, setting});
        bottom = setting_->frame().maxY();
    }
    Rect own = bounds();
    // The view's own height follows its panels. With bounds starting at 0, heights of 139, 100 and
    // 132 put them at 0, 141 and 243, and 375 + 8 gives 383, the same as sizeThatFits.
    own.size.height = bottom + 8;
    setBounds(own);
}

} // namespace ringdial
