#pragma once

#include "platform/health/VTQuantity.h"
#include "platform/ui/WUButton.h"
#include "platform/ui/WULabel.h"
#include "platform/ui/WUScrollView.h"

#include <memory>
#include <optional>
#include <vector>

namespace ringdial {

// Told which level the wearer chose, with its energy.
class QGVActivityLevelButton {
public:
    virtual ~QGVActivityLevelButton() = default;
    virtual void activityLevelButtonTappedWithWeeklyGoal(const VTQuantity& energy) = 0;
};

// "Typically, how active are you?" over three level buttons, each with its energy on a second
// line; crown-scrolled.
class QGVActivityLevelView : public platform::ui::WUScrollView {
public:
    // Whether the buttons need more than the normal height: decided at the first layout.
    enum class ButtonHeight { Undecided = 0, Normal = 1, Bigger = 2 };

    explicit QGVActivityLevelView(platform::ui::Rect frame = {});
    std::string className() const override { return "QGVActivityLevelView"; }

    void setActivityLevels(std::vector<VTQuantity> levels);
    const std::vector<VTQuantity>& activityLevels() const { return levels_; }
    std::weak_ptr<QGVActivityLevelButton> activityLevelDelegate;

    void layoutSubviews() override;
    ButtonHeight needBiggerButtons() const { return needBiggerButtons_; }
    platform::ui::WULabel& promptLabel() { return *prompt_; }
    // Lightly, moderately, highly.
    const std::vector<std::shared_ptr<platform::ui::WUButton>>& buttons() const { return buttons_; }

private:
    std::shared_ptr<platform::ui::WUButton> activityLevelButton() const;
    static void configureButton(platform::ui::WUButton& button, const std::string& title,
                                const std::optional<VTQuantity>& energy);
    ButtonHeight decideButtonHeight();
    void levelTapped(size_t index);

    std::shared_ptr<platform::ui::WULabel> prompt_;
    std::vector<std::shared_ptr<platform::ui::WUButton>> buttons_;
    std::vector<VTQuantity> levels_;
    ButtonHeight needBiggerButtons_ = ButtonHeight::Undecided;
};

} // namespace ringdial
