/*
 * Checks the shared look of the fitness screens: the colour families, the fonts, the generated
 * tile images and the label that reports its text changes. The first two tests run tables of cases
 * through lookup and font functions; the third reads single pixels of generated images; the last
 * records what a label tells its delegate. The tests share no state of their own and do not depend
 * on their order.
 */
#include "platform/ui/fitness/VGUIDiscreteSizingLabel.h"
#include "platform/ui/fitness/VGUIFitnessFonts.h"
#include "platform/ui/fitness/VGUIImages.h"
#include "platform/ui/fitness/VGUIMetricColors.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace platform::ui;

TEST(FitnessStyleTest, ColoursComeByGoalTypeAndRingType) {
    // Goal types 0 and 99 match none of the three families and fall back to energy.
    struct Case {
        int goalType;
        const VGUIMetricColors* colors;
    } cases[] = {{1, &VGUIMetricColors::energyColors()},
                 {2, &VGUIMetricColors::briskColors()},
                 {3, &VGUIMetricColors::sedentaryColors()},
                 {0, &VGUIMetricColors::energyColors()},
                 {99, &VGUIMetricColors::energyColors()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.goalType);
        // Compares addresses, so the lookup must return the shared family itself and not an equal
        // copy.
        EXPECT_EQ(&VGUIMetricColors::metricColorsForGoalTypeIdentifier(c.goalType), c.colors);
    }
    // Ring types are numbered apart from goal types: 2 is sedentary here but brisk above.
    EXPECT_EQ(&VGUIMetricColors::metricColorsForRingType(2), &VGUIMetricColors::sedentaryColors());
    // The three families are told apart by their text colours.
    EXPECT_NE(VGUIMetricColors::energyColors().nonGradientTextColor,
              VGUIMetricColors::briskColors().nonGradientTextColor);
    EXPECT_NE(VGUIMetricColors::briskColors().nonGradientTextColor,
              VGUIMetricColors::sedentaryColors().nonGradientTextColor);
    const auto g = VGUIMetricColors::newGradientForStartColor(WUColor::black(), WUColor::white());
    EXPECT_EQ(*g, (VGUIGradient{WUColor::black(), WUColor::white()}));
}

TEST(FitnessStyleTest, TheFitnessFontsKeepTheirSizesWeightsAndFeatures) {
    auto has = [](const WUFont& f, WUFontFeature feature) {
        const auto& all = f.featureSettings();
        return std::find(all.begin(), all.end(), feature) != all.end();
    };
    // A size that is not a number falls back to the body text size; a NaN passed through would
    // fail the size check, since it equals nothing.
    struct Case {
        const char* name;
        WUFont font;
        double size;
        WUFontWeight weight;
        std::vector<WUFontFeature> features;
    } cases[] = {
        {"display", vu_dromelFontOfSize(50), 50, WUFontWeight::Semibold, {kMonospacedNumbers}},
        {"display, centred colons",
         vu_dromelFontOfSize(45, true),
         45,
         WUFontWeight::Semibold,
         {kMonospacedNumbers, kCenteredColonsFeature}},
        {"display, no usable size",
         vu_dromelFontOfSize(std::nan("")),
         WUFont::pointSizeForTextStyle("body"),
         WUFontWeight::Semibold,
         {kMonospacedNumbers}},
        {"medium", vu_mediumFontOfSize(15), 15, WUFontWeight::Medium, {}},
        {"body emphasized",
         vu_bodyEmphasizeFont(),
         WUFont::pointSizeForTextStyle("body"),
         WUFontWeight::Semibold,
         {}},
        {"short slash",
         vu_shortSlashFont(vu_dromelFontOfSize(20)),
         20,
         WUFontWeight::Semibold,
         {kMonospacedNumbers, kShortSlashFeature}},
        {"straight-sided numbers",
         vu_fontWithStraightSidedNumbers(WUFont::systemFontOfSize(9)),
         9,
         WUFontWeight::Regular,
         {kMonospacedNumbers}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.font.pointSize(), c.size);
        EXPECT_EQ(c.font.weight(), c.weight);
        // The count goes with the search below: together they also catch a feature that was added
        // without being listed.
        EXPECT_EQ(c.font.featureSettings().size(), c.features.size());
        for (const auto& f : c.features)
            EXPECT_TRUE(has(c.font, f));
    }
    EXPECT_LT(vu_bodyShortFont().pointSize(), WUFont::pointSizeForTextStyle("body"));
}

TEST(FitnessStyleTest, ARoundedTileImageIsClearAtItsCornersAndItsColourInside) {
    const WUColor tile = WUColor::rgb(29, 29, 29);
    auto image = VGUIGenerateRoundedCornerImage(tile, {60, 40});
    ASSERT_TRUE(image);
    // 60 by 40 points become 120 by 80 pixels at two pixels a point, so (0, 0) and (119, 79) are
    // opposite corners.
    EXPECT_EQ(image->pixelWidth(), 120);
    EXPECT_EQ(image->pixelHeight(), 80);
    EXPECT_DOUBLE_EQ(image->colorAt(0, 0).alpha, 0);
    EXPECT_DOUBLE_EQ(image->colorAt(119, 79).alpha, 0);
    EXPECT_NEAR(image->colorAt(60, 40).red, 29 / 255.0, 0.01);
    EXPECT_NEAR(image->colorAt(60, 40).alpha, 1, 0.01);
    // A zero or infinite side gives no image, so callers have to check the result before using it.
    EXPECT_FALSE(VGUIGenerateRoundedCornerImage(tile, {0, 40}));
    EXPECT_FALSE(VGUIGenerateRoundedCornerImage(tile, {INFINITY, 40}));
    auto pixel = vgui_pixelImageWithColor(WUColor::white());
    ASSERT_TRUE(pixel);
    EXPECT_EQ(pixel->pixelWidth(), 2); // one point at the screen's scale
    EXPECT_NEAR(pixel->colorAt(1, 1).green, 1, 0.01);
}

namespace {
class SizeWatcher : public VGUIDiscreteSizingLabelDelegate {
public:
    // The label has to store the new text before it calls this, or the old one would be recorded.
    void discreteSizingLabelDidChangeText(VGUIDiscreteSizingLabel& l) override {
        texts.push_back(l.text);
    }
    std::vector<std::string> texts;
};
} // namespace

TEST(FitnessStyleTest, ADiscreteSizingLabelAsksItsDelegateOnlyWhenTheTextChanges) {
    auto watcher = std::make_shared<SizeWatcher>();
    VGUIDiscreteSizingLabel label;
    label.delegate = watcher;
    // A setText that merely hid the base one would be bypassed by these calls, and 400 would go
    // unreported. Three calls give two records, as repeating 400 changes nothing.
    WULabel& asLabel = label; // set through the base as callers do
    asLabel.setText("400");
    asLabel.setText("400");
    label.setText("1200");
    EXPECT_EQ(watcher->texts, (std::vector<std::string>{"400", "1200"}));
}
