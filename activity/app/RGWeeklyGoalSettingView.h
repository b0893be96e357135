/*
 * Declares a view that holds one energy goal as a VTQuantity and offers two ways to move it: the
 * minus and plus buttons, and the crown. As a ZUICCrownInputSequencerDelegate it is called back
 * when the offset or the idle state of a sequencer changes, and it owns such a sequencer itself.
 * The goal has a public getter but no setter, so a caller gives the starting value at creation and
 * reads the result back from weeklyGoal().
 */
#pragma once

#include "platform/health/VGUIFormattingManager.h"
#include "platform/health/VTQuantity.h"
#include "platform/ui/JXTextAttributes.h"
#include "platform/ui/WUButton.h"
#include "platform/ui/ZUICCrownInputSequencer.h"
#include "platform/ui/ZUICHyphenatedLabel.h"
#include "platform/ui/toolkit/DRUISAlertPlatterView.h"

#include <memory>

namespace ringdial {

// This week's move goal on a dark platter: a recommendation, and the value between a minus
// and a plus button (no repeat while held) that the crown moves too.
class RGWeeklyGoalSettingView : public platform::ui::WUView,
                                public platform::ui::ZUICCrownInputSequencerDelegate {
public:
    static std::shared_ptr<RGWeeklyGoalSettingView>
    initWithRecommendedNewGoal(const VTQuantity& goal, bool showRecommendationInSummary,
                               std::shared_ptr<VGUIFormattingManager> formattingManager);
    // No shared_ptr owns the object while a constructor runs, so weak_from_this() is still empty
    // here; work that needs it has to wait until the object is owned.
    RGWeeklyGoalSettingView(const VTQuantity& goal, bool showRecommendationInSummary,
                            std::shared_ptr<VGUIFormattingManager> formattingManager);
    ~RGWeeklyGoalSettingView() override;
    std::string className() const override { return "RGWeeklyGoalSettingView"; }

    // Returns a reference to the member, so it follows later changes and ends with the view; copy
    // it to keep one value.
    const VTQuantity& weeklyGoal() const { return weeklyGoal_; }
    void decrementEnergy();
    void incrementEnergy();

    bool canBecomeFirstResponder() const override { return true; }
    bool _wheelChangedWithEvent(double revolutions) override;
    void crownInputSequencerOffsetDidChange(platform::ui::ZUICCrownInputSequencer&) override;
    void crownInputSequencerIdleDidChange(platform::ui::ZUICCrownInputSequencer&) override;
    platform::ui::Size sizeThatFits(platform::ui::Size size) const override;
    void layoutSubviews() override;
    void _unitPreferencesDidChange();

    // This accessor and those below dereference without a null check, so the subviews and the
    // sequencer must exist before a call.
    platform::ui::WULabel& titleLabel() { return *titleLabel_; }
    platform::ui::WULabel& recommendedGoalLabel() { return *recommendedGoalLabel_; }
    platform::ui::WULabel& energyLabel() { return *energyLabel_; }
    platform::ui::WUButton& minusButton() { return *minusButton_; }
    platform::ui::WUButton& plusButton() { return *plusButton_; }
    platform::ui::WUView& energyView() { return *energyView_; }
    platform::ui::ZUICCrownInputSequencer& inputSequencer() { return *sequencer_; }

private:
    void build();
    void _populateWeeklyGoalText();
    std::shared_ptr<platform::ui::WUButton> makeButton(const std::string& image);
    VTUnit energyUnit() const;
    double minimum() const;
    double maximum() const;
    double step() const;
    double stepped(double value) const;
    void showGoal(double value);

    bool showRecommendationInSummary_;
    std::shared_ptr<VGUIFormattingManager> formatting_;
    // Kept as a quantity, while minimum, maximum, step and showGoal work in plain doubles; a
    // double means nothing here without its unit.
    VTQuantity weeklyGoal_;
    std::shared_ptr<platform::ui::DRUISAlertPlatterView> platter_;
    std::shared_ptr<platform::ui::ZUICHyphenatedLabel> titleLabel_, recommendedGoalLabel_;
    platform::ui::JXTextAttributes titleAttributes_, recommendationAttributes_;
    std::shared_ptr<platform::ui::WUView> energyView_;
    std::shared_ptr<platform::ui::WULabel> energyLabel_;
    std::shared_ptr<platform::ui::WUButton> minusButton_, plusButton_;
    std::shared_ptr<platform::ui::ZUICCrownInputSequencer> sequencer_;
    // The three heights are mutable so that a const method such as sizeThatFits can store into
    // them.
    mutable double titleHeight_ = 0;
    mutable double recommendationHeight_ = 0;
    mutable double height_ = 0;
    bool movingCrown_ = false;
    int unitToken_ = -1;
};

} // namespace ringdial
