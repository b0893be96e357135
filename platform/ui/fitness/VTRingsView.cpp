/*
 * Draws ring groups from their presentation values, so each redraw shows where the animations have
 * got to. The factories build a group, size and colour it, and wrap it in a view; the percentage
 * setters then reach rings 0, 1 and 2 of the first group. Drawing goes from group to ring, working
 * out each radius from the outside in, then the track, the arc and any overlap.
 */
#include "platform/ui/fitness/VTRingsView.h"

#include "platform/ui/WUScreen.h"
#include "platform/ui/ZUICResources.h"
#include "platform/ui/fitness/VGUIMetricColors.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform::ui {

namespace {

// Angle 0 points right and y grows downward, so a quarter turn back is the top.
constexpr double kTop = -std::numbers::pi / 2;
constexpr double kTurn = 2 * std::numbers::pi;
// Past this many turns a ring looks no different.
constexpr double kMostTurns = 100;

// Indexed by ring type, so the order must match types 0 to 2.
const char* const kArrowNames[] = {"arrow_move_sm", "arrow_exercise_sm", "arrow_stand_sm"};

void colourRing(VTRingGroupController& group, int ring, int type) {
    const VGUIMetricColors& colors = VGUIMetricColors::metricColorsForRingType(type);
    group.setTopColorBottomColor(colors.gradientLightColor, colors.gradientDarkColor, ring);
}

} // namespace

VTRingsView::VTRingsView(std::vector<std::shared_ptr<VTRingGroupController>> ringGroups,
                         int numberOfRingsPerGroup)
    : groups_(std::move(ringGroups)), ringsPerGroup_(numberOfRingsPerGroup) {
    // Null groups are dropped once here, which lets the loops below use every entry unchecked.
    std::erase(groups_, nullptr);
}

std::shared_ptr<VTRingsView> VTRingsView::ringsViewConfiguredForThreeRingsOnWatch() {
    auto group = std::make_shared<VTRingGroupController>(3);
    const Size screen = WUScreen::bounds().size;
    // On a 200 by 240 screen the diameter is 160 and the thickness 19, rounded from 19.2.
    const double diameter = std::round(std::min(screen.width, screen.height) * 0.8);
    group->setDiameter(diameter);
    group->setThickness(std::round(diameter * 0.12));
    group->setInterspacing(2);
    for (int ring = 0; ring < 3; ++ring)
        colourRing(*group, ring, ring);
    return std::make_shared<VTRingsView>(std::vector{group}, 3);
}

std::shared_ptr<VTRingsView>
VTRingsView::ringsViewConfiguredForOneRingOnWatchOfType(int type, bool withIcon) {
    // Keeps the type inside the arrow table: 7 becomes 2 and -1 becomes 0.
    type = std::clamp(type, 0, 2);
    auto group = std::make_shared<VTRingGroupController>(1);
    group->setDiameter(25.5);
    group->setThickness(3);
    colourRing(*group, 0, type);
    auto view = std::make_shared<VTRingsView>(std::vector{group}, 1);
    if (withIcon)
        view->icon = ZUICResources::imageNamed(kArrowNames[type], true);
    return view;
}

void VTRingsView::setActiveEnergyPercentage(double fraction, bool animated) {
    if (!groups_.empty())
        groups_[0]->setPercentage(fraction, 0, animated);
    setNeedsDisplay();
}

void VTRingsView::setBriskPercentage(double fraction, bool animated) {
    if (!groups_.empty())
        groups_[0]->setPercentage(fraction, 1, animated);
    setNeedsDisplay();
}

void VTRingsView::setMovingHoursPercentage(double fraction, bool animated) {
    if (!groups_.empty())
        groups_[0]->setPercentage(fraction, 2, animated);
    setNeedsDisplay();
}

void VTRingsView::addAnimation(const VTFloatPropertyAnimation& a, VTRingGroupPropertyType type) {
    for (const auto& g : groups_)
        g->addAnimation(a, type);
}

void VTRingsView::addAnimation(const VTGXPointPropertyAnimation& a, VTRingGroupPropertyType type) {
    for (const auto& g : groups_)
        g->addAnimation(a, type);
}

void VTRingsView::setPaused(bool paused) {
    paused_ = paused;
    for (const auto& g : groups_)
        g->setPaused(paused);
}

void VTRingsView::drawRect(gfx::Context& ctx, Rect rect) {
    WUView::drawRect(ctx, rect);
    for (const auto& g : groups_)
        drawGroup(ctx, *g);
}

void VTRingsView::drawGroup(gfx::Context& ctx, const VTRingGroupController& group) const {
    const Rect b = bounds();
    const Point offset = group.presentationCenter();
    const Point c{b.midX() + offset.x, b.midY() + offset.y};
    const double thickness = group.presentationThickness();
    // A stroke spreads half its thickness to each side of its radius, so half is taken off to keep
    // the outer edge on the diameter. With diameter 160, thickness 19 and spacing 2 the radii are
    // 70.5, 49.5 and 28.5.
    const double outer = group.presentationDiameter() / 2 - thickness / 2;
    for (int ring = 0; ring < group.numberOfRings(); ++ring) {
        const double radius = outer - ring * (thickness + group.interspacing());
        // Thick or many rings can use up the radius before the last one; those left without room
        // are not drawn.
        if (radius > 0 && thickness > 0)
            drawRing(ctx, group, ring, c, radius, thickness);
    }
    // Drawn after the group's rings, so it lies on top, in a square as wide as the stroke and
    // centred on the first ring's start.
    if (icon && &group == groups_.front().get() && group.numberOfRings() > 0) {
        const double side = std::max(thickness, 1.0);
        ctx.drawImage(*icon, makeRect(c.x - side / 2, c.y - outer - side / 2, side, side));
    }
}

void VTRingsView::drawRing(gfx::Context& ctx, const VTRingGroupController& group, int ring, Point c,
                           double radius, double thickness) const {
    const WUColor top = group.topColorOfRing(ring), bottom = group.bottomColorOfRing(ring);
    // Keeps this ring's alpha, line width and cap from carrying over to the next ring or the icon.
    ctx.save();
    ctx.setAlpha(group.presentationOpacity(ring));
    ctx.setLineWidth(thickness);
    if (showsTracks) {
        ctx.addArc(c, radius, 0, kTurn);
        // Multiplied rather than replaced, so a half-transparent colour gives a track of 0.1.
        ctx.setStrokeColor(bottom.withAlpha(bottom.alpha * kTrackAlpha));
        ctx.strokePath();
    }
    const double fraction = std::min(group.presentationPercentage(ring), kMostTurns);
    if (fraction > 0) {
        const Point from{c.x, c.y - radius}, to{c.x, c.y + radius};
        ctx.setLineCap(gfx::LineCap::Round);
        // The first arc stops at one full turn; 0.25 ends at angle 0, on the right.
        ctx.addArc(c, radius, kTop, kTop + std::min(fraction, 1.0) * kTurn);
        // The blend runs straight down the ring, not along the arc, so both sides match at the
        // same height.
        ctx.strokePathWithLinearGradient(from, to, top, bottom);
        if (fraction > 1) {
            // The part past a full turn, drawn over the ring's start on a shadow of its own
            // so that the overlap shows.
            const double extra = std::fmod(fraction - 1, 1.0);
            const double end = kTop + (extra > 0 ? extra : 1.0) * kTurn;
            ctx.setLineWidth(thickness + kOverlapShadowWidth);
            ctx.addArc(c, radius, kTop, end);
            ctx.setStrokeColor(WUColor::black().withAlpha(kOverlapShadowAlpha));
            ctx.strokePath();
            ctx.setLineWidth(thickness);
            ctx.addArc(c, radius, kTop, end);
            ctx.strokePathWithLinearGradient(from, to, top, bottom);
        }
    }
    ctx.restore();
}

} // namespace platform::ui
