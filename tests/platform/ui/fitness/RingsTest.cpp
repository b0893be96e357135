#include "platform/ui/fitness/VGUIMetricColors.h"
#include "platform/ui/fitness/VTActivityRingView.h"
#include "platform/ui/fitness/VTRingsView.h"
#include "platform/ui/gfx/RecordingContext.h"
#include "tests/platform/ui/toolkit/SampleAppFixture.h"

#include <cmath>
#include <numbers>

using namespace platform::ui;
using platform::gfx::RecordingContext;

namespace {

constexpr double kPi = std::numbers::pi;

class RingsTest : public testsupport::SampleAppFixture {
protected:
    // One group of three rings: 100 across, 10 thick, 2 apart, in a 120 x 120 view.
    std::shared_ptr<VTRingsView> threeRings() {
        auto group = std::make_shared<VTRingGroupController>(3);
        group->setDiameter(100);
        group->setThickness(10);
        group->setInterspacing(2);
        for (int ring = 0; ring < 3; ++ring) {
            const auto& c = VGUIMetricColors::metricColorsForRingType(ring);
            group->setTopColorBottomColor(c.gradientLightColor, c.gradientDarkColor, ring);
        }
        auto view = std::make_shared<VTRingsView>(std::vector{group}, 3);
        view->setFrame(makeRect(0, 0, 120, 120));
        return view;
    }
    static RecordingContext drawn(VTRingsView& view) {
        RecordingContext ctx;
        view.drawRect(ctx, view.bounds());
        return ctx;
    }
    // The arcs after the tracks: (centre x, centre y, radius, start, end).
    static std::vector<std::vector<double>> fillArcs(const RecordingContext& ctx) {
        std::vector<std::vector<double>> arcs;
        for (const auto& op : ctx.opsNamed("arc"))
            if (!(op.args[3] == 0 && std::abs(op.args[4] - 2 * kPi) < 1e-12))
                arcs.push_back(op.args);
        return arcs;
    }
    void advance(double s) { driver->advance(s); }
};

} // namespace

TEST_F(RingsTest, EachRingIsAnArcFromTheTopByItsFractionAndPastOneItOverlaps) {
    auto view = threeRings();
    view->setActiveEnergyPercentage(0.25, false);
    view->setBriskPercentage(1.0, false);
    view->setMovingHoursPercentage(1.3, false);
    const auto ctx = drawn(*view);
    const double top = -kPi / 2;
    const auto arcs = fillArcs(ctx);
    ASSERT_EQ(arcs.size(), 5u);
    // The overlap of 1.3 comes twice: its shadow, then itself.
    struct Case {
        double radius, end;
    } cases[] = {{45, top + 0.5 * kPi},
                 {33, top + 2 * kPi},
                 {21, top + 2 * kPi},
                 {21, top + 0.6 * kPi},
                 {21, top + 0.6 * kPi}};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(arcs[i][0], 60);
        EXPECT_DOUBLE_EQ(arcs[i][2], cases[i].radius);
        EXPECT_DOUBLE_EQ(arcs[i][3], top);
        EXPECT_NEAR(arcs[i][4], cases[i].end, 1e-12);
    }
    // Round caps; each arc blends from its top colour at the top to its bottom colour.
    EXPECT_EQ(ctx.opsNamed("lineCap")[0].args, std::vector<double>{1});
    const auto gradients = ctx.opsNamed("strokeGradient");
    ASSERT_EQ(gradients.size(), 4u);
    const WUColor light = VGUIMetricColors::energyColors().gradientLightColor;
    const WUColor dark = VGUIMetricColors::energyColors().gradientDarkColor;
    EXPECT_EQ(gradients[0].args,
              (std::vector<double>{60, 15, 60, 105, light.red, light.green, light.blue, 1, dark.red,
                                   dark.green, dark.blue, 1}));
    EXPECT_EQ(ctx.opsNamed("lineWidth")[0].args, std::vector<double>{10});
}

TEST_F(RingsTest, OpacityAndTheGroupsCentreOffsetPlaceTheRings) {
    auto view = threeRings();
    auto& group = *view->ringGroups()[0];
    group.setCenter({0, -5});
    group.setOpacity(0.5, 1, false);
    group.setOpacity(7, 2, false);
    group.setPercentage(0.5, 0, false);
    group.setPercentage(std::nan(""), 0, false); // ignored
    group.setPercentage(0.9, 3, false);          // no such ring: ignored
    const auto ctx = drawn(*view);
    EXPECT_EQ(ctx.opsNamed("alpha"),
              (std::vector<RecordingContext::Op>{
                  {"alpha", {1}, ""}, {"alpha", {0.5}, ""}, {"alpha", {1}, ""}}));
    const auto arcs = fillArcs(ctx);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_DOUBLE_EQ(arcs[0][1], 55);
    EXPECT_NEAR(arcs[0][4], kPi / 2, 1e-12);
}

TEST_F(RingsTest, DiameterAndThicknessMoveOverTimeAndTheirCompletionsComeAtTheEnd) {
    auto view = threeRings();
    auto& group = *view->ringGroups()[0];
    const auto easeOut = LQMediaTimingFunction::functionWithName(kLQMediaTimingFunctionEaseOut);
    int done = 0;
    view->addAnimation(
        VTFloatPropertyAnimation::animationWithEndingFloatValue(40, 0.5, easeOut, [&] { ++done; }),
        VTRingGroupPropertyType::Diameter);
    view->addAnimation(VTFloatPropertyAnimation::animationWithEndingFloatValue(6, 0.5, easeOut),
                       VTRingGroupPropertyType::Thickness);
    view->addAnimation(
        VTGXPointPropertyAnimation::animationWithEndingGXPointValue({-45, -18}, 0.5, easeOut),
        VTRingGroupPropertyType::Center);
    EXPECT_DOUBLE_EQ(group.diameter(), 40); // the model at once
    struct Sample {
        double at, diameter, thickness;
    } samples[] = {{0, 100, 10}, {0.25, 0, 0}, {0.5, 40, 6}};
    double elapsed = 0;
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.at);
        advance(s.at - elapsed);
        elapsed = s.at;
        if (s.at == 0.25) {
            // Past the middle of the way by half the time: the curve eases out.
            EXPECT_LT(group.presentationDiameter(), 70);
            EXPECT_GT(group.presentationDiameter(), 40);
            EXPECT_GT(group.presentationThickness(), 6);
            EXPECT_LT(group.presentationThickness(), 8);
            EXPECT_EQ(done, 0);
            continue;
        }
        EXPECT_DOUBLE_EQ(group.presentationDiameter(), s.diameter);
        EXPECT_DOUBLE_EQ(group.presentationThickness(), s.thickness);
    }
    EXPECT_EQ(done, 1);
    EXPECT_EQ(group.presentationCenter(), (Point{-45, -18}));
    EXPECT_FALSE(group.hasAnimations());
    // A point cannot move a diameter.
    group.addAnimation(
        VTGXPointPropertyAnimation::animationWithEndingGXPointValue({1, 1}, 1, easeOut),
        VTRingGroupPropertyType::Diameter);
    EXPECT_DOUBLE_EQ(group.diameter(), 40);
}

TEST_F(RingsTest, APausedGroupHoldsItsRingsStillUntilStartedAgain) {
    auto view = threeRings();
    auto& group = *view->ringGroups()[0];
    bool filled = false;
    group.setPercentage(1.0, 0, true, 1.0,
                        LQMediaTimingFunction::functionWithName(kLQMediaTimingFunctionLinear),
                        [&] { filled = true; });
    advance(0.4);
    view->setPaused(true);
    advance(5);
    EXPECT_NEAR(group.presentationPercentage(0), 0.4, 1e-9);
    EXPECT_FALSE(filled);
    view->setPaused(false);
    advance(0.5);
    EXPECT_NEAR(group.presentationPercentage(0), 0.9, 1e-9);
    EXPECT_FALSE(filled);
    advance(0.1);
    EXPECT_TRUE(filled);
    EXPECT_DOUBLE_EQ(group.presentationPercentage(0), 1);
}

TEST_F(RingsTest, OneRingCarriesItsArrowAtTheStartOnlyWhenAsked) {
    struct Case {
        int type;
        bool icon;
        WUColor top;
    } cases[] = {{0, true, VGUIMetricColors::energyColors().gradientLightColor},
                 {1, true, VGUIMetricColors::briskColors().gradientLightColor},
                 {2, false, VGUIMetricColors::sedentaryColors().gradientLightColor}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto view = VTRingsView::ringsViewConfiguredForOneRingOnWatchOfType(c.type, c.icon);
        view->setFrame(makeRect(0, 0, 40, 40));
        view->ringGroups()[0]->setPercentage(0.5, 0, false);
        EXPECT_EQ(view->ringGroups()[0]->topColorOfRing(0), c.top);
        const auto ctx = drawn(*view);
        const auto images = ctx.opsNamed("image");
        ASSERT_EQ(images.size(), c.icon ? 1u : 0u);
        if (c.icon) { // centred on the top of the ring
            EXPECT_DOUBLE_EQ(images[0].args[0] + images[0].args[2] / 2, 20);
            EXPECT_DOUBLE_EQ(images[0].args[1] + images[0].args[3] / 2, 20 - (25.5 / 2 - 1.5));
        }
    }
    // The three-ring glance colours its rings Move, Exercise, Stand from the outside in.
    VTActivityRingView glance(makeRect(0, 0, 50, 50));
    glance.setActivitySummaryFractions(0.5, 1, 2, false);
    glance.layoutIfNeeded();
    auto& group = *glance.ringsView().ringGroups()[0];
    EXPECT_DOUBLE_EQ(group.diameter(), 50);
    EXPECT_EQ(group.topColorOfRing(2), VGUIMetricColors::sedentaryColors().gradientLightColor);
    EXPECT_DOUBLE_EQ(group.percentageOfRing(2), 2);
}
