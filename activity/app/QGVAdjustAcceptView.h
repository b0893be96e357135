/*
 * Lets the wearer move a goal and confirm it. An owner creates the view with initAsAdjustment,
 * sets the goal and the delegate, and gets the goal back when the confirm button is tapped. The
 * view is also the delegate of its own crown sequencer and number label, so their changes return
 * to it as callbacks.
 */
#pragma once

#include "activity/app/QGVAdjustAcceptAdjustableButton.h"
#include "platform/health/VTQuantity.h"
#include "platform/ui/JXTimer.h"
#include "platform/ui/WULabel.h"
#include "platform/ui/WUScrollView.h"
#include "platform/ui/ZUICCrownInputSequencer.h"
#include "platform/ui/fitness/VGUIDiscreteSizingLabel.h"

#include <memory>
#include <optional>
#include <vector>

namespace ringdial {

// Told the goal the wearer confirmed.
class QGVAdjustAcceptButton {
public:
    virtual ~QGVAdjustAcceptButton() = default;
    // Called at each confirmation, for a later adjustment as well as for the first goal. The goal
    // is empty if none was ever set or moved.
    virtual void didSetFirstWeeklyGoal(const std::optional<VTQuantity>& goal) = 0;
};

// The move goal as one big number between a minus and a plus button, moved by them (repeating
// while held) or by the crown, and a button that confirms it.
class QGVAdjustAcceptView : public platform::ui::WUView,
                            public platform::ui::ZUICCrownInputSequencerDelegate,
                            public platform::ui::VGUIDiscreteSizingLabelDelegate {
public:
    // Also the wait before the first repeat, since each step arms the same timer.
    static constexpr double kRepeatSeconds = 0.5;

    // Use this rather than the constructor, which leaves the subviews and the sequencer null;
    // setWeeklyGoal and the accessors below dereference them.
    static std::shared_ptr<QGVAdjustAcceptView> initAsAdjustment(bool adjustment,
                                                                 platform::ui::Rect frame);
    QGVAdjustAcceptView(bool adjustment, platform::ui::Rect frame);
    ~QGVAdjustAcceptView() override;
    std::string className() const override { return "QGVAdjustAcceptView"; }

    // Shown as given: neither stepped nor limited until the wearer moves it.
    void setWeeklyGoal(const std::optional<VTQuantity>& goal);
    const std::optional<VTQuantity>& weeklyGoal() const { return weeklyGoal_; }
    // Held weakly, because the delegate may be the controller that owns this view. Once it is
    // gone, confirming does nothing.
    std::weak_ptr<QGVAdjustAcceptButton> delegate;
    bool isGoalAdjustment() const { return isGoalAdjustment_; }
    // Changes the flag alone: the header and confirm texts were chosen when the view was built.
    void setIsGoalAdjustment(bool adjustment) { isGoalAdjustment_ = adjustment; }

    // This and incrementEnergy also start the repeat, so a direct caller must follow with
    // invalidateButtonTimer to get a single step.
    void decrementEnergy();
    void incrementEnergy();
    void invalidateButtonTimer();
    void startWeeklyGoal();

    // The controller makes the view first responder when it appears, which needs a true here.
    bool canBecomeFirstResponder() const override { return true; }
    // Feeds the turn to the sequencer, whose callback then changes the goal, and reports each
    // event as handled.
    bool _wheelChangedWithEvent(double revolutions) override;
    void crownInputSequencerOffsetDidChange(platform::ui::ZUICCrownInputSequencer&) override;
    void crownInputSequencerIdleDidChange(platform::ui::ZUICCrownInputSequencer&) override;
    void discreteSizingLabelDidChangeText(platform::ui::VGUIDiscreteSizingLabel&) override;
    void layoutSubviews() override;

    // In the wearer's energy unit.
    double _minimumAllowedValue() const;
    double _maximumAllowedValue() const;
    double _valueIncrement() const;
    double _stepAdjustedValueForRawValue(double value) const;
    VTUnit _energyUnit() const;
    void _unitPreferencesDidChange();

    // For looking at.
    const std::vector<platform::ui::WUFont>& valueLabelSizeFonts() const { return fonts_; }
    platform::ui::WULabel& headerLabel() { return *header_; }
    platform::ui::VGUIDiscreteSizingLabel& weeklyGoalLabel() { return *goalLabel_; }
    platform::ui::WULabel& energyLabel() { return *energyLabel_; }
    QGVAdjustAcceptAdjustableButton& minusButton() { return *minus_; }
    QGVAdjustAcceptAdjustableButton& plusButton() { return *plus_; }
    platform::ui::WUButton& setGoalButton() { return *setGoal_; }
    platform::ui::WUScrollView& scrollView() { return *scroll_; }
    platform::ui::ZUICCrownInputSequencer& inputSequencer() { return *sequencer_; }
    double goalValueBoxWidth() const { return goalValueBoxWidth_; }
    double goalButtonWidth() const { return goalButtonWidth_; }

private:
    void build();
    void buildButtons();
    std::shared_ptr<QGVAdjustAcceptAdjustableButton> makeStepButton(const std::string& image);
    void setCrownBounds();
    void stepBy(double delta);
    void startButtonTimerWithSelector(void (QGVAdjustAcceptView::*action)());
    void _setGoalLabelValue(const std::optional<VTQuantity>& goal);
    double currentValue() const;

    bool isGoalAdjustment_;
    std::shared_ptr<platform::ui::WUScrollView> scroll_;
    std::shared_ptr<platform::ui::WULabel> header_;
    // Filled once while building, largest first.
    std::vector<platform::ui::WUFont> fonts_;
    std::shared_ptr<platform::ui::VGUIDiscreteSizingLabel> goalLabel_;
    std::shared_ptr<platform::ui::WULabel> energyLabel_;
    std::shared_ptr<QGVAdjustAcceptAdjustableButton> minus_, plus_;
    std::shared_ptr<platform::ui::WUButton> setGoal_;
    std::shared_ptr<platform::ui::JXTimer> buttonTimer_;
    std::shared_ptr<platform::ui::ZUICCrownInputSequencer> sequencer_;
    // Byte length of the text last fitted. It starts at 0, so the first text that is not empty
    // gets measured.
    size_t valueLabelSizeLength_ = 0;
    // The width the number's font is fitted to; the label's frame is computed separately in
    // layoutSubviews.
    double goalValueBoxWidth_;
    double goalButtonWidth_;
    // Holds the exact quantity given, while the crown's offset is its number in the current unit.
    std::optional<VTQuantity> weeklyGoal_;
    // While the goal moves the crown, the crown does not move the goal back.
    bool movingCrown_ = false;
    // Negative until the unit notification is registered; the destructor tests for that.
    int unitToken_ = -1;
};

} // namespace ringdial
