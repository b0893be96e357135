#pragma once

#include "platform/health/VGUIFormattingManager.h"
#include "platform/health/VTWorkout.h"
#include "platform/ui/fitness/VGUITileView.h"

#include <memory>
#include <optional>

namespace ringdial {

// The tile of one workout of the day.
class RGWorkoutView : public platform::ui::VGUITileView {
public:
    std::string className() const override { return "RGWorkoutView"; }
    void setFormattingManager(std::shared_ptr<VGUIFormattingManager> manager) {
        formatting_ = std::move(manager);
    }
    void setWorkout(const VTWorkout& workout) { workout_ = workout; }
    const std::optional<VTWorkout>& workout() const { return workout_; }
    const std::shared_ptr<VGUIFormattingManager>& formattingManager() const { return formatting_; }

private:
    std::shared_ptr<VGUIFormattingManager> formatting_;
    std::optional<VTWorkout> workout_;
};

} // namespace ringdial
