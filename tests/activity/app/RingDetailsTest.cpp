/*
 * Checks a single ring tile: the ring itself, the header with its name and percentage, and the
 * total written as value over goal with a unit. The tiles are built directly, without the app, and
 * read back through their labels, frames and text attributes. Device variant and layout direction
 * are process-wide, so tests that need them set them before they build the tile, and TearDown
 * restores them.
 */
#include "activity/app/RGActivityRingDetailsView.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/fitness/VGUIFitnessFonts.h"

#include <gtest/gtest.h>

using namespace platform::ui;
using ringdial::RGActivityRingDetailsView;

namespace {

constexpr Rect kTileFrame{{0, 0}, {136, 50}};

class RingDetailsTest : public ::testing::Test {
protected:
    void TearDown() override {
        WUScreen::setDeviceVariant(0);
        WUView::setUserInterfaceLayoutDirection(WULayoutDirection::LeftToRight);
    }
    // A tile has no ring type of its own until setupForRingType runs. Types 0, 1 and 2 give Move,
    // Exercise and Stand.
    static std::shared_ptr<RGActivityRingDetailsView> tile(int ringType) {
        auto t = std::make_shared<RGActivityRingDetailsView>(kTileFrame);
        t->setupForRingType(ringType);
        return t;
    }
    static std::string header(const RGActivityRingDetailsView& t) { return t.percentLabel()->text; }
    static std::string total(const RGActivityRingDetailsView& t) { return t.totalLabel()->text; }
};

// A run without a font counts as lacking the feature.
bool hasFeature(const JXTextAttributes& a, WUFontFeature f) {
    if (!a.font)
        return false;
    const auto& features = a.font->featureSettings();
    return std::find(features.begin(), features.end(), f) != features.end();
}

} // namespace

// A tile skips a reading equal to the one it shows, but a new tile has no reading yet. Three zeros
// must therefore still turn the initial "0" into "0/0 min".
TEST_F(RingDetailsTest, OnlyAChangedReadingDrawsAndTheFirstAlwaysDoes) {
    auto t = tile(1);
    EXPECT_EQ(total(*t), "0");
    t->setValue(0, 0, 0, false);
    EXPECT_EQ(total(*t), "0/0 min") << "three zeros are a reading too";
    EXPECT_EQ(header(*t), "Exercise 0%");

    t->setValue(12, 30, 0.4, false);
    auto& ring = *t->ringView()->ringGroups().front();
    EXPECT_DOUBLE_EQ(ring.percentageOfRing(0), 0.4);
    // Counting display requests shows a redraw even when the text would come out the same.
    const int drawn = t->totalLabel()->displayRequests();
    for (bool animated : {false, true}) {
        t->setValue(12, 30, 0.4, animated);
        EXPECT_EQ(t->totalLabel()->displayRequests(), drawn) << animated;
        // A repeated reading must not start an animation either, so the flag stays false even when
        // true is passed.
        EXPECT_FALSE(t->animated()) << animated;
        EXPECT_DOUBLE_EQ(ring.presentationPercentage(0), 0.4) << "the ring moved again";
    }
}

// The total drops fractions, so 123.9 of 399.99 reads 123/399 and an unmet 29.999 never reads as
// 30. The header rounds instead: 0.999 gives 100%. It takes the percentage it is given and does
// not work it out from value and goal, which is why 12/12 can stand beside 150%.
TEST_F(RingDetailsTest, TheTotalCutsFractionsAndTheHeaderShowsTheFraction) {
    struct Case {
        int ringType;
        double value, goal, percentage;
        std::string header, total;
    };
    const std::vector<Case> cases = {
        {0, 123.9, 399.99, 0.31, "Move 31%", "123/399 cal"},
        {1, 29.999, 30, 0.999, "Exercise 100%", "29/30 min"},
        {2, 7, 12, 0.58, "Stand 58%", "7/12 hr"},
        {2, 12, 12, 1.5, "Stand 150%", "12/12 hr"},
    };
    for (const Case& c : cases) {
        auto t = tile(c.ringType);
        t->setValue(c.value, c.goal, c.percentage, false);
        EXPECT_EQ(header(*t), c.header) << c.ringType;
        EXPECT_EQ(total(*t), c.total) << c.ringType;
    }
}

TEST_F(RingDetailsTest, TheWheelchairFlagRenamesOnlyTheStandRingAndKeepsItsPercent) {
    struct Case {
        int ringType;
        std::string walker, wheelchair;
    };
    const std::vector<Case> cases = {
        {0, "Move 50%", "Move 50%"},
        {1, "Exercise 50%", "Exercise 50%"},
        {2, "Stand 50%", "Roll 50%"},
    };
    for (const Case& c : cases) {
        auto t = tile(c.ringType);
        t->setValue(5, 10, 0.5, false);
        const std::string shownTotal = total(*t);
        // No new reading is passed here: the header is rewritten from the one the tile already
        // holds, so the 50% must survive the switch both ways.
        t->setWheelchairUser(true);
        EXPECT_EQ(header(*t), c.wheelchair) << c.ringType;
        t->setWheelchairUser(false);
        EXPECT_EQ(header(*t), c.walker) << c.ringType;
        EXPECT_EQ(total(*t), shownTotal) << c.ringType;
    }
}

// Setting up the same type again changes nothing. Another type replaces the labels and forgets the
// last reading, because otherwise an equal reading would be skipped and the new labels would stay
// without numbers.
TEST_F(RingDetailsTest, SettingUpAgainKeepsTheTileAndAnotherTypeRebuildsAndDrawsAnew) {
    auto t = tile(2);
    t->setValue(4, 12, 0.33, false);
    const auto subviews = t->subviews();
    t->setupForRingType(2);
    EXPECT_EQ(t->subviews(), subviews) << "a second ring or label was added";
    EXPECT_EQ(total(*t), "4/12 hr");

    t->setupForRingType(1);
    EXPECT_EQ(t->subviews().size(), subviews.size());
    EXPECT_NE(t->totalLabel(), subviews.back());
    // Between the rebuild and the next reading the header is the bare name, without a percentage.
    EXPECT_EQ(header(*t), "Exercise");
    // The same numbers as before the rebuild still reach the new labels.
    t->setValue(4, 12, 0.33, false);
    EXPECT_EQ(total(*t), "4/12 min");
    EXPECT_EQ(header(*t), "Exercise 33%");
}

// A reference to the darkening view taken before a rebuild has to stay valid and attached to the
// tile.
TEST_F(RingDetailsTest, TheDarkeningViewSurvivesARebuild) {
    auto t = tile(0);
    WUView* darkening = &t->darkeningView();
    t->setupForRingType(1);
    EXPECT_EQ(&t->darkeningView(), darkening);
    EXPECT_TRUE(darkening->isDescendantOf(t.get()));
}

// Everything is measured from the ring. In variant 0 the labels start at 2.5 + 30 + 3.5 = 36 left
// to right. Right to left the ring moves to 136 - 2.5 - 30 = 103.5 and the labels end at 100. The
// vertical positions depend on the variant alone.
TEST_F(RingDetailsTest, TheLayoutFollowsTheVariantAndTheDirection) {
    struct Case {
        int variant;
        bool rtl;
        double ringX, gap, headerBottom, totalBottom;
    };
    const double w = kTileFrame.size.width;
    const std::vector<Case> cases = {
        {0, false, 2.5, 3.5, 23, 39.5},
        {1, false, 3.5, 4.5, 27, 44.5},
        {0, true, w - 2.5 - 30, 3.5, 23, 39.5},
        {1, true, w - 3.5 - 30, 4.5, 27, 44.5},
    };
    for (const Case& c : cases) {
        WUScreen::setDeviceVariant(c.variant);
        WUView::setUserInterfaceLayoutDirection(c.rtl ? WULayoutDirection::RightToLeft
                                                      : WULayoutDirection::LeftToRight);
        auto t = tile(0);
        t->setValue(220, 400, 0.55, false);
        t->layoutIfNeeded();
        const Rect ring = t->ringView()->frame();
        EXPECT_EQ(ring, (Rect{{c.ringX, 10}, {30, 30}})) << c.variant << c.rtl;
        EXPECT_DOUBLE_EQ(t->ringView()->ringGroups().front()->diameter(), 25.5);
        const Rect arrow = t->arrowImageView()->frame();
        EXPECT_EQ(arrow.size, (Size{12.5, 12.5}));
        // The arrow is centred in the ring's frame: (30 - 12.5) / 2 = 8.75. Added to 2.5 this
        // makes 11.25, which falls between pixels at scale 2 and so has to be rounded.
        EXPECT_DOUBLE_EQ(arrow.origin.x, WURoundToViewScale(c.ringX + 8.75, 2));
        for (const auto& [label, bottom] :
             {std::pair{t->percentLabel(), c.headerBottom}, {t->totalLabel(), c.totalBottom}}) {
            const Rect f = label->frame();
            EXPECT_DOUBLE_EQ(f.origin.y + f.size.height, bottom) << c.variant << c.rtl;
            if (c.rtl) {
                EXPECT_DOUBLE_EQ(f.origin.x + f.size.width, ring.origin.x - c.gap);
            } else {
                EXPECT_DOUBLE_EQ(f.origin.x, ring.origin.x + 30 + c.gap);
            }
        }
    }
}

TEST_F(RingDetailsTest, ALongHeaderIsHeldAtTheMaximumWidth) {
    for (int variant : {0, 1}) {
        WUScreen::setDeviceVariant(variant);
        auto t = tile(2);
        // A fraction of 1e9 is only a way to get a header far wider than the tile allows.
        t->setValue(1, 12, 1e9, false);
        // Setting the value sizes the label to its text, and the limit is applied only by the
        // layout that follows.
        EXPECT_GT(t->percentLabel()->frame().size.width, variant ? 110 : 94);
        t->layoutIfNeeded();
        EXPECT_DOUBLE_EQ(t->percentLabel()->frame().size.width, variant ? 110 : 94);
    }
}

// The names differ in length, yet the tiles are seen together, so one size has to fit all three.
// It may go at most two points below the caption2 style.
TEST_F(RingDetailsTest, TheThreeHeadersShareOneFittedSize) {
    for (int variant : {0, 1}) {
        WUScreen::setDeviceVariant(variant);
        std::vector<double> sizes;
        for (int type : {0, 1, 2}) {
            auto t = tile(type);
            t->setValue(1, 2, 1, false);
            const auto font = t->percentLabel()->attributedText->attributesAtIndex(0).font;
            ASSERT_TRUE(font);
            EXPECT_GE(font->pointSize(), WUFont::pointSizeForTextStyle("caption2") - 2);
            sizes.push_back(font->pointSize());
        }
        EXPECT_EQ(sizes[0], sizes[1]);
        EXPECT_EQ(sizes[1], sizes[2]);
    }
}

// The placeholder %@ takes the number, and the rest of the format is the unit. The unit gets small
// capitals only when it forms one piece before or after the number, and the two font features must
// not spill into each other's range.
TEST_F(RingDetailsTest, TheNumberHasTheShortSlashAndTheUnitsAreSmallCapitals) {
    struct Case {
        std::string format;
        std::string numberPart, unitPart; // a piece of each
        bool smallCaps;
    };
    const std::vector<Case> cases = {
        {"%@ min", "3/30", "min", true},
        {"min %@", "3/30", "min", true},
        {"%@", "3/30", "", true},
        // A placeholder mid-text leaves no one unit range: plain units.
        {"le %@ min", "3/30", "le", false},
    };
    const WUColor red = WUColor::rgb(250, 17, 79);
    for (const Case& c : cases) {
        const auto text =
            RGActivityRingDetailsView::_attributedStringWithFormat(c.format, "3/30", red);
        const std::string& s = text.string();
        // The attributes at a piece's first character stand for the whole piece.
        const auto number = text.attributesAtIndex(s.find(c.numberPart));
        EXPECT_TRUE(hasFeature(number, kShortSlashFeature)) << c.format;
        EXPECT_FALSE(hasFeature(number, kLowerCaseSmallCaps)) << c.format;
        // The colour has to cover the whole text, spaces included, whatever the fonts do.
        for (const auto& run : text.runs())
            EXPECT_EQ(run.attributes.foregroundColor, red) << c.format;
        // A format that is only the placeholder has no unit to look up, and searching for an empty
        // piece would return 0, the start of the number.
        if (c.unitPart.empty())
            continue;
        const auto units = text.attributesAtIndex(s.find(c.unitPart));
        EXPECT_EQ(hasFeature(units, kLowerCaseSmallCaps), c.smallCaps) << c.format;
        EXPECT_FALSE(hasFeature(units, kShortSlashFeature)) << c.format;
    }
}
