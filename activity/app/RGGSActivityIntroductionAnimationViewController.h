#pragma once

#include "platform/ui/WUImageView.h"
#include "platform/ui/WULabel.h"
#include "platform/ui/WUViewController.h"
#include "platform/ui/fitness/VTRingsView.h"

#include <functional>
#include <memory>

namespace ringdial {

// Page 0 of the introduction: the three concentric rings fill so that they close together,
// then split into the row of little rings at the top while the title and description slide
// up from below the screen.
class RGGSActivityIntroductionAnimationViewController : public platform::ui::WUViewController {
public:
    // The row the rings end in: 40-point rings, 6 thick, centres 45 apart, 42 below the top.
    static constexpr double kRowRingDiameter = 40;
    static constexpr double kRowRingThickness = 6;
    static constexpr double kRowStep = 45;
    static constexpr double kRowTop = 42;
    static constexpr double kSideMargin = 2.5;

    std::string className() const override {
        return "RGGSActivityIntroductionAnimationViewController";
    }
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    // Plays once per call; the completion runs when the description has reached its place.
    void playWithCompletion(std::function<void()> completion);

    const std::shared_ptr<platform::ui::WULabel>& descriptionLabel() const {
        return descriptionLabel_;
    }
    void setDescriptionLabel(std::shared_ptr<platform::ui::WULabel> label) {
        descriptionLabel_ = std::move(label);
    }
    const std::shared_ptr<platform::ui::WULabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::ui::VTRingsView>& ringsView() const { return ringsView_; }
    // Move, exercise, stand.
    const std::shared_ptr<platform::ui::WUImageView>& moveIconView() const { return moveIcon_; }
    const std::shared_ptr<platform::ui::WUImageView>& briskIconView() const { return briskIcon_; }
    const std::shared_ptr<platform::ui::WUImageView>& standIconView() const { return standIcon_; }
    bool threeRingGlyphsMoved() const { return threeRingGlyphsMoved_; }

    void _splitRingsApart();

private:
    void fillRings(std::function<void()> whenClosed);
    void slideLabelsIn(double titleX, std::function<void()> completion);

    std::shared_ptr<platform::ui::VTRingsView> ringsView_;
    std::shared_ptr<platform::ui::WUImageView> moveIcon_, briskIcon_, standIcon_;
    std::shared_ptr<platform::ui::WULabel> titleLabel_;
    std::shared_ptr<platform::ui::WULabel> descriptionLabel_;
    bool threeRingGlyphsMoved_ = false;
};

} // namespace ringdial
