/*
 * Declares a view that owns its platter, labels and graph and rewrites its sentence when the
 * fitness unit preferences change. Heights measured in the const sizeThatFits are cached for
 * layoutSubviews. Instances should come from the factory, since the constructor alone does not
 * subscribe to unit changes.
 */
#pragma once

#include "activity/app/RGWeeklyGoalGraphLayer.h"
#include "platform/health/VGUIFormattingManager.h"
#include "platform/ui/JXTextAttributes.h"
#include "platform/ui/ZUICHyphenatedLabel.h"
#include "platform/ui/toolkit/DRUISAlertPlatterView.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ringdial {

// The top of the weekly summary: its title, how often the move goal was beaten, and the
// week's bars.
class RGWeeklyGoalDigestView : public platform::ui::WUView {
public:
    static std::shared_ptr<RGWeeklyGoalDigestView>
    initWithMostRecentWeeklyGoal(double goalInCalories, int64_t timesAchieved,
                                 std::vector<double> dailyTotals, unsigned roundedCorners,
                                 std::shared_ptr<VGUIFormattingManager> formattingManager);
    RGWeeklyGoalDigestView(double goalInCalories, int64_t timesAchieved,
                           std::vector<double> dailyTotals, unsigned roundedCorners,
                           std::shared_ptr<VGUIFormattingManager> formattingManager);
    ~RGWeeklyGoalDigestView() override;
    std::string className() const override { return "RGWeeklyGoalDigestView"; }

    platform::ui::Size sizeThatFits(platform::ui::Size size) const override;
    void layoutSubviews() override;
    // Creates the label on the first call and only replaces its text on later ones, so repeated
    // calls add no second label.
    void _populateDigestText();

    platform::ui::WULabel& titleLabel() { return *titleLabel_; }
    platform::ui::WULabel& digestLabel() { return *digestLabel_; }
    platform::ui::DRUISAlertPlatterView& platter() { return *platter_; }
    RGWeeklyGoalGraphLayer& graphLayer() { return *graph_; }

private:
    void observeUnits();

    std::shared_ptr<VGUIFormattingManager> formatting_;
    std::shared_ptr<platform::ui::DRUISAlertPlatterView> platter_;
    std::shared_ptr<platform::ui::ZUICHyphenatedLabel> titleLabel_, digestLabel_;
    platform::ui::JXTextAttributes titleAttributes_, digestAttributes_;
    // Written by sizeThatFits and read by layoutSubviews; while 0, the title gets no height.
    mutable double titleHeight_ = 0;
    mutable double digestHeight_ = 0;
    // Stays in calories whatever unit is displayed, so a unit change needs no conversion back.
    double mostRecentWeeklyGoalInCalories_;
    int64_t numberOfTimesAchieved_;
    // Holds the graph above the platter's own drawing.
    std::shared_ptr<platform::ui::WUView> graphHost_;
    std::shared_ptr<RGWeeklyGoalGraphLayer> graph_;
    // Filled in by observeUnits; negative until then, which tells the destructor to skip the
    // cancel.
    int unitToken_ = -1;
};

} // namespace ringdial
