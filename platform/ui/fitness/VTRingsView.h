#pragma once

#include "platform/ui/WUImage.h"
#include "platform/ui/WUView.h"
#include "platform/ui/fitness/VTRingGroupController.h"

#include <memory>
#include <vector>

namespace platform::ui {

// Draws ring groups, each centred at its offset from the view's middle. A ring is an arc with
// round caps from the top, clockwise by its fraction, its colour blending top to bottom; past
// 1 it overlaps its own start. Under each arc lies the dim track of the whole ring.
class VTRingsView : public WUView {
public:
    // The track is the ring's bottom colour at this alpha.
    static constexpr double kTrackAlpha = 0.2;
    // The shadow under the part of a ring past a full turn: this much wider, this dark.
    static constexpr double kOverlapShadowWidth = 2;
    static constexpr double kOverlapShadowAlpha = 0.45;

    VTRingsView(std::vector<std::shared_ptr<VTRingGroupController>> ringGroups,
                int numberOfRingsPerGroup);
    std::string className() const override { return "VTRingsView"; }

    // Move outside, Exercise in the middle, Stand inside, sized for the watch's screen.
    static std::shared_ptr<VTRingsView> ringsViewConfiguredForThreeRingsOnWatch();
    // One ring of a type (0 Move, 1 Exercise, 2 Stand), with its arrow at the start if asked.
    static std::shared_ptr<VTRingsView> ringsViewConfiguredForOneRingOnWatchOfType(int type,
                                                                                   bool withIcon);

    const std::vector<std::shared_ptr<VTRingGroupController>>& ringGroups() const {
        return groups_;
    }
    int numberOfRingsPerGroup() const { return ringsPerGroup_; }
    // The three rings of the first group.
    void setActiveEnergyPercentage(double fraction, bool animated);
    void setBriskPercentage(double fraction, bool animated);
    void setMovingHoursPercentage(double fraction, bool animated);
    // To every group.
    void addAnimation(const VTFloatPropertyAnimation& a, VTRingGroupPropertyType type);
    void addAnimation(const VTGXPointPropertyAnimation& a, VTRingGroupPropertyType type);
    // Stops the clock of every group: the rings hold still until started again.
    void setPaused(bool paused);
    bool isPaused() const { return paused_; }
    bool showsTracks = true;
    // Drawn at the start of the first group's first ring.
    std::shared_ptr<WUImage> icon;

    void drawRect(gfx::Context& ctx, Rect rect) override;

private:
    void drawGroup(gfx::Context& ctx, const VTRingGroupController& group) const;
    void drawRing(gfx::Context& ctx, const VTRingGroupController& group, int ring, Point c,
                  double radius, double thickness) const;

    std::vector<std::shared_ptr<VTRingGroupController>> groups_;
    int ringsPerGroup_;
    bool paused_ = false;
};

} // namespace platform::ui
