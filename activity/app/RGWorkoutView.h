/*
 * Declares a workout tile that turns a VTWorkout into a name and a styled goal text. The text is
 * made when the workout is set, not when it is drawn.
 */
#pragma once

#include "platform/health/VGUIFormattingManager.h"
#include "platform/health/VTWorkout.h"
#include "platform/ui/JXAttributedString.h"
#include "platform/ui/WULabel.h"
#include "platform/ui/fitness/VGUITileView.h"

#include <memory>
#include <optional>

namespace ringdial {

// The tile of one workout of the day: its name over its goal, the number large and the words
// around it in small capitals.
class RGWorkoutView : public platform::ui::VGUITileView {
public:
    explicit RGWorkoutView(platform::ui::Rect frame = {});
    std::string className() const override { return "RGWorkoutView"; }
    // Call this before setWorkout: it does not rebuild the text, and a workout set without a
    // manager shows an empty goal until setWorkout is called again.
    void setFormattingManager(std::shared_ptr<VGUIFormattingManager> manager) {
        formatting_ = std::move(manager);
    }
    const std::shared_ptr<VGUIFormattingManager>& formattingManager() const { return formatting_; }
    void setWorkout(const VTWorkout& workout);
    // Empty until the first setWorkout.
    const std::optional<VTWorkout>& workout() const { return workout_; }

    const std::shared_ptr<platform::ui::WULabel>& workoutTypeLabel() const { return typeLabel_; }
    const std::shared_ptr<platform::ui::WULabel>& workoutValueLabel() const { return valueLabel_; }
    const platform::ui::WUFont& font() const { return font_; }
    const platform::ui::WUFont& smallFont() const { return smallFont_; }

    platform::ui::JXAttributedString _goalStringForWorkout(const VTWorkout& workout) const;
    void layoutSubviews() override;

private:
    std::shared_ptr<VGUIFormattingManager> formatting_;
    std::optional<VTWorkout> workout_;
    std::shared_ptr<platform::ui::WULabel> typeLabel_, valueLabel_;
    // Keep this order: members are initialized as declared, and smallFont_ is derived from font_.
    platform::ui::WUFont font_, smallFont_;
};

} // namespace ringdial
