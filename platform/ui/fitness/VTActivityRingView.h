#pragma once

#include "platform/ui/WUView.h"
#include "platform/ui/fitness/VTRingsView.h"

#include <memory>

namespace platform::ui {

// A day's three rings at a glance, as friend rows show them: Move, Exercise and Stand
// concentric, on a dark disc when it has a background.
class VTActivityRingView : public WUView {
public:
    explicit VTActivityRingView(Rect frame = {});
    std::string className() const override { return "VTActivityRingView"; }

    // The day's completion fractions (1 closes a ring); not finite ones are ignored.
    void setActivitySummaryFractions(double move, double exercise, double stand, bool animated);
    bool hasBackground() const { return hasBackground_; }
    void setHasBackground(bool background);
    VTRingsView& ringsView() { return *rings_; }

    void layoutSubviews() override;
    void drawRect(gfx::Context& ctx, Rect rect) override;

private:
    std::shared_ptr<VTRingsView> rings_;
    bool hasBackground_ = false;
};

} // namespace platform::ui
