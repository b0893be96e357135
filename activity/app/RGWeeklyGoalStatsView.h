/*
 * Declares the input struct for the weekly totals and the panel that displays it. The panel copies
 * what it needs from the struct during construction and keeps no reference to it, so later edits
 * to the struct have no effect. To show other totals, create a new panel.
 */
#pragma once

#include "activity/app/RGWeeklyGoalStatsItemView.h"
#include "platform/health/VGUIFormattingManager.h"
#include "platform/ui/LQLayer.h"
#include "platform/ui/toolkit/DRUISAlertPlatterView.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ringdial {

// What the week's totals panel shows.
struct RGWeeklyTotals {
    // Energy and distance are in fixed base units; conversion to the wearer's units happens when
    // the text is made.
    double energyInCalories = 0;
    double briskMinutes = 0;
    int32_t steps = 0;
    bool isWheelchairUser = false;
    // Shown only when isWheelchairUser is true, in the place that steps takes otherwise.
    int32_t pushCount = 0;
    int32_t flights = 0;
    double distanceInMeters = 0;
    // Divisor for the daily average. Below 1 the average is set to 0 instead of dividing.
    int32_t days = 0;
};

// The week's totals on a dark platter, one row each, a line above every row.
class RGWeeklyGoalStatsView : public platform::ui::WUView {
public:
    static std::shared_ptr<RGWeeklyGoalStatsView>
    initWithTotals(const RGWeeklyTotals& totals,
                   std::shared_ptr<VGUIFormattingManager> formattingManager);
    // Does not register for unit changes; initWithTotals does that as well and is the way to get a
    // panel that updates.
    RGWeeklyGoalStatsView(const RGWeeklyTotals& totals,
                          std::shared_ptr<VGUIFormattingManager> formattingManager);
    ~RGWeeklyGoalStatsView() override;
    std::string className() const override { return "RGWeeklyGoalStatsView"; }

    // Active time as hours and minutes in the preferred language's short style.
    static std::string activeTimeString(double minutes);

    platform::ui::Size sizeThatFits(platform::ui::Size size) const override;
    void layoutSubviews() override;
    void _unitPreferencesDidChange();

    // The rows shown, in order from the top.
    std::vector<RGWeeklyGoalStatsItemView*> shownRows() const;
    const std::vector<std::shared_ptr<platform::ui::LQLayer>>& separators() const {
        return separators_;
    }
    // Valid for every row, including one that is not on the panel; check shownRows() to learn what
    // is visible.
    RGWeeklyGoalStatsItemView& energyItem() { return *energy_; }
    RGWeeklyGoalStatsItemView& averageItem() { return *average_; }
    RGWeeklyGoalStatsItemView& stepsItem() { return *steps_; }
    RGWeeklyGoalStatsItemView& distanceItem() { return *distance_; }
    RGWeeklyGoalStatsItemView& flightsItem() { return *flights_; }
    RGWeeklyGoalStatsItemView& activeTimeItem() { return *activeTime_; }
    platform::ui::WULabel& totalsLabel() { return *totalsLabel_; }

private:
    void observeUnits();
    void fillEnergy();
    void fillDistance();
    bool showsFlights() const;

    std::shared_ptr<VGUIFormattingManager> formatting_;
    std::shared_ptr<platform::ui::DRUISAlertPlatterView> platter_;
    std::shared_ptr<platform::ui::ZUICHyphenatedLabel> totalsLabel_;
    std::shared_ptr<RGWeeklyGoalStatsItemView> energy_, average_, steps_, distance_, flights_,
        activeTime_;
    // Holds the separators above the platter's own drawing.
    std::shared_ptr<platform::ui::WUView> separatorHost_;
    // One line per shown row, in the same order, created once in the constructor.
    std::vector<std::shared_ptr<platform::ui::LQLayer>> separators_;
    // Unrounded values, kept so that the text can be made again when the units change.
    double totalEnergyBurnInCalories_;
    double averageEnergyBurnInCalories_;
    double totalDistanceInMeters_;
    // This flag and the next decide the set of rows. Changing either after construction would
    // leave subviews and separators out of step with shownRows().
    bool isWheelchairUser_;
    bool floorCounting_;
    // Stays -1 until observeUnits() has registered; the destructor cancels only a token of 0 or
    // more.
    int unitToken_ = -1;
};

} // namespace ringdial
