/*
 * Launches the whole app on a city page and checks captions, titles, tiles and map markers while
 * the page scrolls, changes locale or gets a new list. A test fixes the clock and any string
 * override first, then calls open, which stores the list, launches, lays out and drains the main
 * queue. Scrolling goes through the layout view in units of one page, with a layout pass after it.
 * The tile tests look at the labels a tile places in the page's slots, and the golden tests
 * compare rendered screens with stored images.
 */
#include "MeridiansAppFixture.h"
#include "platform/hourkit/TMKDate.h"
#include "platform/hourkit/TMKUITimeLabel.h"
#include "platform/ui/WUImage.h"
#include "tests/support/GoldenImage.h"
#include "worldclock/MRDCityDetailLayout.h"
#include "worldclock/MRDLocalizedString.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace meridians;
using namespace cityfixture;
using platform::ui::WUView;

namespace {

constexpr double kJuneSolsticeNoon = 1782043200; // 2026-06-21 12:00:00 UTC
// Tromsø's days between polar night and midnight sun: a sunrise without a sunset that solar
// day as the midnight sun begins, and a sunset without a sunrise as it ends.
constexpr double kTromsoRiseOnly = 1779105600; // 2026-05-18 12:00:00 UTC
constexpr double kTromsoSetOnly = 1784980800;  // 2026-07-25 12:00:00 UTC

// The app launched on a city page, scrolled by its layout view as the crown and drags do.
class CityPageTest : public MeridiansAppFixture {
protected:
    // The overrides outlive a test, so they are cleared here rather than in the test bodies, where
    // a failed ASSERT would return before the clean-up.
    void TearDown() override {
        for (const char* key : {"SUNRISE", "LARGE_TIME_SMALLER_FONT_FOR_FIT"})
            MRDSetLocalizedStringOverride(key, std::nullopt);
        MeridiansAppFixture::TearDown();
    }
    // The page is the top of the navigation stack, so this may be used only while a city page is
    // showing. Each launch builds new controllers: fetch the page again after every open.
    WorldClockCityViewController& page() const {
        auto* p = dynamic_cast<WorldClockCityViewController*>(
            delegate->navigationController()->viewControllers().back().get());
        EXPECT_NE(p, nullptr);
        return *p;
    }
    // Opens the page on the list's first city and lays it out.
    void open(const std::vector<int>& ids, int variant = 0, bool rtl = false) {
        // The list is stored before the launch because the launch picks the page from it. The
        // drain at the end runs what launch and layout left on the main queue.
        setList(ids);
        ASSERT_TRUE(launch("", variant, rtl));
        app->window().layoutIfNeeded();
        drainMain();
    }
    // Takes a position in pages: 2.25 is a quarter of the way from the third page to the fourth.
    // The layout pass is needed before reading any alpha or title that follows the scroll
    // position.
    void scrollTo(double pages) {
        auto& layout = *page().layoutView();
        layout.setContentOffset({0, pages * layout.bounds().size.height});
        app->window().layoutIfNeeded();
        drainMain();
    }
    platform::kronlet::WorldClockCity& viewed() const { return *page()._getViewedCity(); }
};

TEST_F(CityPageTest, SunTimesShareALineWithTheirCaptionsOnBothSizes) {
    for (int variant : {0, 1}) {
        // The layout numbers depend on the current device, so the variant has to be set before
        // they are read.
        platform::ui::WUScreen::setDeviceVariant(variant);
        const auto l = MRDCurrentCityDetailLayout();
        // The time baseline counts from the name's and the first sun time from the time's, so the
        // three add up to the sunrise line. The second sun time lies one more spacing down and has
        // to meet the sunset caption.
        EXPECT_FLOAT_EQ(l.nameBaseline + l.timeBaseline + l.sunTimeSpacing, l.sunCaptionBaseline);
        EXPECT_FLOAT_EQ(l.nameBaseline + l.timeBaseline + 2 * l.sunTimeSpacing,
                        l.sunCaptionBaseline + l.sunsetCaptionSpacing);
    }
}

TEST_F(CityPageTest, PagingCrossFadesCaptionsAndTitlesBetweenNeighbours) {
    setWall(kJuneSolsticeNoon); // Longyearbyen has the midnight sun; Kiritimati is a day ahead
    open({kKiritimati, kLondon, kTokyo, kLongyearbyen});
    auto& p = page();
    // At noon UTC Kiritimati, 14 hours ahead, is at 02:00 the next day, while London is still on
    // the current one.
    const std::string tomorrow = model->flatCities()[0]->day();
    const std::string today = model->flatCities()[1]->day();
    ASSERT_NE(tomorrow, today);

    struct Case {
        double at;
        double progress;    // of the cubic title
        std::string title;  // the controller's own
        double sunCaptions; // alpha of "Sunrise" and "Sunset"
        double sunUp;       // alpha of the all-day caption
        bool vignettes;
    };
    // Each caption group fades with the fourth power of its share of the screen. At 2.25 Tokyo has
    // 0.75 of it and its captions get 0.75^4, about 0.316, while Longyearbyen's all-day caption
    // gets 0.25^4, about 0.004. Where both neighbours have the same kind of sun, the captions stay
    // at 1. The title's progress is 1 less the fraction scrolled, and the controller's own title
    // changes to the next day once the nearer page does.
    const Case cases[] = {
        {2.25, 1, today, std::pow(0.75, 4), std::pow(0.25, 4), true}, // equal days: no turn
        {2, 1, today, 1, 0, false},                                   // settled on a page
        {0.25, 0.75, tomorrow, 1, 0, true},                           // equal schemes: no fade
        {0.75, 0.25, today, 1, 0, true},
        {3, 1, today, 0, 1, false}, // the last page: nothing after it
        {9, 1, today, 0, 1, false}, // past the end: the last page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        scrollTo(c.at);
        EXPECT_NEAR(p.sunrise()->alpha(), c.sunCaptions, 1e-6);
        EXPECT_NEAR(p.sunset()->alpha(), c.sunCaptions, 1e-6);
        EXPECT_NEAR(p.sunUpAllDay()->alpha(), c.sunUp, 1e-6);
        EXPECT_DOUBLE_EQ(p.sunDownAllDay()->alpha(), 0);
        EXPECT_NEAR(p.titleView()->progress(), c.progress, 1e-6);
        EXPECT_EQ(p.title, c.title);
        // The vignettes show only between two pages. At rest, and when held at the last page, all
        // of them must be off.
        for (const auto& slot : p.containerView()->vignettes())
            EXPECT_EQ(slot->isVignetteVisible(), c.vignettes);
    }
    // On the last page the neighbour after it is missing.
    EXPECT_EQ(p.sunSchemes()[1], 0u);
    EXPECT_FALSE(p.dayTitles()[1].has_value());
    // The last case asked for page 9. The index is held at 3, the last of four pages counted from
    // 0.
    EXPECT_DOUBLE_EQ(p.fractionalIndex(), 3);
}

TEST_F(CityPageTest, APolarNightPageShowsItsAllDayCaptionAndNoSunTimes) {
    // The fixture's default day lies in the polar night at Longyearbyen, so this test does not set
    // the clock.
    open({kLongyearbyen, kLondon}); // mid-January
    auto& p = page();
    EXPECT_DOUBLE_EQ(p.sunDownAllDay()->alpha(), 1);
    EXPECT_DOUBLE_EQ(p.sunrise()->alpha(), 0);
    auto tile = p._getViewedTile();
    ASSERT_TRUE(tile);
    EXPECT_TRUE(tile->sunriseLabel().isHidden());
    EXPECT_TRUE(tile->sunsetLabel().isHidden());
    // Dashes belong to a day that lacks only one of the two events. Here both are missing and the
    // caption says so, which means a no-time label is either never made or hidden.
    EXPECT_TRUE(!tile->sunriseNoTimeLabel() || tile->sunriseNoTimeLabel()->isHidden());
    EXPECT_TRUE(!tile->sunsetNoTimeLabel() || tile->sunsetNoTimeLabel()->isHidden());
}

TEST_F(CityPageTest, ALongSunriseSwitchesToShortCaptionsWithIcons) {
    // Has to be in place before open, because the first layout pass measures the captions and
    // decides on the icons.
    MRDSetLocalizedStringOverride("SUNRISE", "Sunrise at the very start of the day");
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(rtl);
        open({kLondon, kTokyo}, 0, rtl);
        auto& p = page();
        // Fatal on failure, as the rest of the round reads icons that exist only once this check
        // has been made.
        ASSERT_TRUE(p.checkedNeedSunImages());
        EXPECT_EQ(p.sunrise()->text, "Sun");
        EXPECT_EQ(p.sunset()->text, "Sun");
        ASSERT_TRUE(p.sunriseImage());
        ASSERT_TRUE(p.sunsetImage());
        const double side = MRDCurrentCityDetailLayout().sideMargin;
        const double width = p.view()->bounds().size.width;
        // Left to right, the caption starts at the side margin and the icon follows after a gap of
        // 3 points. Right to left is the mirror image: the caption ends at the margin and the icon
        // ends 3 points before it. Either way the icon's bottom edge stands on the baseline of the
        // caption's last line.
        for (const auto& [caption, icon] :
             {std::pair{p.sunrise(), p.sunriseImage()}, std::pair{p.sunset(), p.sunsetImage()}}) {
            if (rtl) {
                EXPECT_DOUBLE_EQ(caption->frame().maxX(), width - side);
                EXPECT_DOUBLE_EQ(icon->frame().maxX(), caption->frame().minX() - 3);
            } else {
                EXPECT_DOUBLE_EQ(caption->frame().minX(), side);
                EXPECT_DOUBLE_EQ(icon->frame().minX(), caption->frame().maxX() + 3);
            }
            EXPECT_NEAR(icon->frame().maxY(),
                        caption->frame().minY() + caption->_lastLineBaseline(), 1e-9);
        }
    }
}

// The caption check runs once and is then remembered, so a change of locale has to clear that
// memory and ask for a new layout. The second pass must find the icon already made and keep it,
// rather than add another beside it.
TEST_F(CityPageTest, ALocaleChangeAllowsANewCaptionCheckAndKeepsTheIcons) {
    MRDSetLocalizedStringOverride("SUNRISE", "Sunrise at the very start of the day");
    open({kLondon, kTokyo});
    auto& p = page();
    ASSERT_TRUE(p.checkedNeedSunImages());
    const auto icon = p.sunriseImage();
    ASSERT_TRUE(icon);
    platform::app::WUApplication::setCurrentLocale("en_GB");
    EXPECT_TRUE(p.checkedNeedSunImages()); // cleared on the main queue, after this pass
    drainMain();
    EXPECT_FALSE(p.checkedNeedSunImages());
    EXPECT_TRUE(p.view()->needsLayout());
    app->window().layoutIfNeeded();
    EXPECT_EQ(p.sunriseImage(), icon);
    // Still in the same parent as its caption, so the two go on sharing one coordinate system.
    EXPECT_EQ(icon->superview(), p.sunrise()->superview());
}

TEST_F(CityPageTest, TheShortestRoomForCaptionsIsMeasuredAtTheWidestTimes) {
    open({kLondon});
    // Set up like the page's own sun time labels. With other options or a space before the
    // designator the widths could not match.
    auto label = platform::hourkit::TMKUITimeLabel::labelWithOptions(2);
    label->timeFormatter()->setSuppressesDesignatorWhitespace(true);
    const auto today =
        platform::hourkit::TMKStartOfDayForDate(platform::hourkit::TMKDate::unmodifiedDate());
    double widest = 0;
    // 00:58 and 12:58. On a 12-hour clock both are written 12:58 and differ only in AM and PM, so
    // the larger of the two widths is the room a sun time can need.
    for (double s : {58.0 * 60, 12 * 3600 + 58.0 * 60}) {
        label->timeFormatter()->setOverrideDate(platform::Date(today.secondsSinceReference() + s));
        label->sizeToFit();
        widest = std::max(widest, label->frame().size.width);
    }
    EXPECT_GT(widest, 0);
    EXPECT_DOUBLE_EQ(page().maxSunTimeWidth(), widest);
    EXPECT_FALSE(page().checkedNeedSunImages()); // "Sunrise" fits beside that
}

TEST_F(CityPageTest, AListUpdateComesBackToTheViewedCityWithoutAnimation) {
    open({kLondon, kTokyo, kSydney});
    // A quarter page past Tokyo, so Tokyo is still the nearest page and counts as the viewed city.
    scrollTo(1.25);
    ASSERT_EQ(viewed().ktCityId(), kTokyo);
    setList({kBerlin, kNewYork, kLondon, kTokyo, kSydney});
    model->reloadCities();
    app->window().layoutIfNeeded();
    auto& layout = *page().layoutView();
    EXPECT_FALSE(layout.isScrollAnimating());
    // Tokyo moved from index 1 to 3, so the offset is exactly three page heights: the page follows
    // the city, not the old position, and the quarter page is dropped.
    EXPECT_DOUBLE_EQ(layout.contentOffset().y, 3 * layout.bounds().size.height);
    EXPECT_EQ(viewed().ktCityId(), kTokyo);
    // The page holds on to the city only while the list is exchanged. A pin left behind would show
    // up here.
    EXPECT_EQ(page().pinnedCity(), nullptr);
}

TEST_F(CityPageTest, SettlingRemembersTheCityAndTheBackgroundStopsTheNightSide) {
    open({kLondon, kTokyo, kSydney});
    auto& p = page();
    scrollTo(2);
    // scrollTo sets the offset directly and nothing decelerates, so the test reports the end of
    // the scroll itself. That call is what stores the city as selected.
    p.scrollViewDidEndDecelerating(*p.layoutView());
    ASSERT_TRUE(delegate->selectedCity());
    EXPECT_EQ(delegate->selectedCity()->ktCityId(), kSydney);

    // Makes sure the updates are running first, so that the false after going to the background is
    // a real change.
    ASSERT_TRUE(p.map()->updatesTerminator());
    driver->background();
    EXPECT_FALSE(p.map()->updatesTerminator());
    driver->foreground();
    EXPECT_TRUE(p.map()->updatesTerminator());
}

// The tile of one city: its labels in the page's slots, its marker on the map.
class CityTileTest : public CityPageTest {};

TEST_F(CityTileTest, SunTimesOrDashesSitRightAlignedInTheirSlots) {
    struct Case {
        int city;
        double at;
        bool rise, set;
    };
    // London has both events. The two Tromsø days lack one each, so each side gets its dashes
    // once.
    const Case cases[] = {
        {kLondon, kNoonUTC, true, true},
        {kTromso, kTromsoRiseOnly, true, false},
        {kTromso, kTromsoSetOnly, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        setWall(c.at);
        open({c.city});
        auto tile = page()._getViewedTile();
        ASSERT_TRUE(tile);
        const auto info = tile->flatCity()->transitInfo();
        ASSERT_TRUE(info);
        // Confirms that the computed sun data really lacks the expected event. Otherwise the
        // checks below would look at the wrong labels.
        ASSERT_EQ(info->rise().has_value(), c.rise);
        ASSERT_EQ(info->set().has_value(), c.set);
        auto container = page().containerView();
        const auto& slots = container->vignettes();
        EXPECT_EQ(tile->nameLabel().superview(), slots[0].get());
        EXPECT_EQ(tile->timeLabel().superview(), slots[1].get());
        // The label that should be showing: the time label if the event happens that day,
        // otherwise the one with dashes. The dashes label may be null, which is why both pointers
        // are asserted before use.
        platform::ui::WULabel* rise =
            c.rise ? static_cast<platform::ui::WULabel*>(&tile->sunriseLabel())
                   : tile->sunriseNoTimeLabel();
        platform::ui::WULabel* set = c.set
                                         ? static_cast<platform::ui::WULabel*>(&tile->sunsetLabel())
                                         : tile->sunsetNoTimeLabel();
        ASSERT_NE(rise, nullptr);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(tile->sunriseLabel().isHidden(), !c.rise);
        EXPECT_EQ(tile->sunsetLabel().isHidden(), !c.set);
        const double right =
            container->bounds().size.width - MRDCurrentCityDetailLayout().sideMargin;
        const std::pair<platform::ui::WULabel*, platform::ui::WULabel*> lines[] = {
            {rise, page().sunrise().get()}, {set, page().sunset().get()}};
        for (size_t i = 0; i < 2; ++i) {
            auto* label = lines[i].first;
            auto* caption = lines[i].second;
            EXPECT_FALSE(label->isHidden()) << i;
            // Slots 0 and 1 hold the name and the time, 2 the sunrise and 3 the sunset. Times and
            // dashes use the same slot.
            EXPECT_EQ(label->superview(), slots[2 + i].get()) << i;
            if (label != &tile->sunriseLabel() && label != &tile->sunsetLabel()) {
                EXPECT_EQ(label->text, "--:--");
            }
            // Aligned right, on its caption's line.
            const auto inContainer = label->convertRectToView(label->bounds(), container.get());
            // The label's frame is relative to its slot, while the caption's frame is used as it
            // stands in the container. The label has to be converted before edges and baselines
            // can be compared.
            EXPECT_NEAR(inContainer.maxX(), right, 1e-9) << i;
            EXPECT_NEAR(inContainer.minY() + label->_lastLineBaseline(),
                        caption->frame().minY() + caption->_lastLineBaseline(), 1e-6)
                << i;
        }
    }
}

TEST_F(CityTileTest, EasingTiltsFadesAndShrinks) {
    open({kLondon, kTokyo});
    auto tile = page()._getViewedTile();
    ASSERT_TRUE(tile);
    struct Case {
        double easing, alpha, scale, angle;
    };
    // The angle is -0.4 pi times the easing: 0.5 gives -0.2 pi and -1 gives 0.4 pi. The marker's
    // scale is 1 less the size of the easing. The alpha is not linear, as half way out it is still
    // 0.8. The case with 0 comes last and shows that a tile returns fully upright after having
    // been hidden.
    const Case cases[] = {
        {0.5, 0.8, 0.5, -0.2 * M_PI},
        {-1, 0, 0, 0.4 * M_PI},
        {0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.easing);
        tile->setEasing(c.easing);
        EXPECT_NEAR(tile->nameLabel().alpha(), c.alpha, 1e-9);
        EXPECT_NEAR(tile->marker().alpha(), c.alpha, 1e-9);
        EXPECT_NEAR(tile->marker().transform().a, c.scale, 1e-9);
        EXPECT_NEAR(tile->marker().transform().d, c.scale, 1e-9);
        const double a = static_cast<float>(c.angle);
        const std::pair<WUView*, double> layers[] = {{&tile->nameLabel(), 9.5},
                                                     {&tile->timeLabel(), 22.5},
                                                     {&tile->sunriseLabel(), 9},
                                                     {&tile->sunsetLabel(), 9}};
        for (const auto& [view, depth] : layers) {
            const auto& m = view->layer().transform;
            // Turned by a about the x axis, around a line `depth` behind, seen from 160 points.
            EXPECT_NEAR(m.m22, std::cos(a), 1e-6);
            EXPECT_NEAR(m.m23, std::sin(a), 1e-6);
            EXPECT_NEAR(m.m34, -std::cos(a) / 160, 1e-6);
            // The fourth row holds the shift left over from turning about a line behind the view
            // instead of through it. At easing -1 the angle is 72 degrees, so the name with depth
            // 9.5 gets about -9.04 here and -6.56 below. At angle 0 both are zero.
            EXPECT_NEAR(m.m42, -depth * std::sin(a), 1e-6);
            EXPECT_NEAR(m.m43, depth * (std::cos(a) - 1), 1e-6);
            EXPECT_NEAR(view->alpha(), c.alpha, 1e-9);
        }
    }
}

TEST_F(CityTileTest, AGlideToAFarCityShowsNoneOfThoseItPassesOver) {
    open({kLondon, kTokyo, kSydney, kBerlin});
    auto& layout = *page().layoutView();
    // Animated this time, unlike scrollTo, so the tiles in between are passed over and not jumped.
    layout.setContentOffset({0, 3 * layout.bounds().size.height}, true);
    // A small part of the way, so the glide is still under way when the presentation values are
    // read.
    driver->advance(platform::ui::WUScrollView::kDecelerationSeconds / 10);
    const auto tile = [&](int row) {
        return std::dynamic_pointer_cast<MRDCityDetailProjectionTile>(
            layout.tileAtIndexPath({0, row}));
    };
    // Presentation values are what is on screen in the middle of an animation. The plain alpha
    // would already give its final value and could not show a fade.
    for (int row : {1, 2}) {
        SCOPED_TRACE(row);
        const auto passed = tile(row);
        ASSERT_TRUE(passed);
        // Eased to one at once: gone, not fading across the screen through the glide.
        EXPECT_EQ(passed->nameLabel().presentationAlpha(), 0);
        EXPECT_EQ(passed->timeLabel().presentationAlpha(), 0);
        EXPECT_EQ(passed->marker().presentationAlpha(), 0);
    }
    // The city glided to has its marker on its place, not growing out of the map's corner.
    const auto last = tile(3);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->marker().presentationFrame(), last->marker().frame());
}

TEST_F(CityTileTest, ALocalisationCanAskForTheSmallerLargeTime) {
    MRDSetLocalizedStringOverride("LARGE_TIME_SMALLER_FONT_FOR_FIT", "1");
    for (int variant : {0, 1}) {
        platform::ui::WUScreen::setDeviceVariant(variant);
        // The time label gets its font when the tile is built, so device variant and override must
        // both be set before this line.
        MRDCityDetailProjectionTile tile;
        EXPECT_DOUBLE_EQ(tile.timeLabel().font.pointSize(), variant == 0 ? 33 : 38);
    }
    MRDSetLocalizedStringOverride("LARGE_TIME_SMALLER_FONT_FOR_FIT", std::nullopt);
    MRDCityDetailProjectionTile plain;
    EXPECT_DOUBLE_EQ(plain.timeLabel().font.pointSize(), 42); // still the large device
}

TEST_F(CityTileTest, AReusedTileReloadsAndItsSnapshotKeepsNoTimeLabelsHidden) {
    setWall(kTromsoRiseOnly);
    open({kTromso, kLondon});
    auto& p = page();
    // Built by hand instead of taken from the page, so the test decides when the tile changes its
    // city.
    auto tile = std::make_shared<MRDCityDetailProjectionTile>();
    tile->setContainerView(p.containerView());
    tile->setMapView(p.map());
    tile->setFlatCity(model->flatCities()[0]); // rise only: makes a no-time label
    ASSERT_NE(tile->sunsetNoTimeLabel(), nullptr);
    EXPECT_FALSE(tile->sunsetNoTimeLabel()->isHidden());

    tile->setFlatCity(model->flatCities()[1]); // London rises and sets
    EXPECT_EQ(tile->nameLabel().text, model->flatCities()[1]->name());
    // The label made for Tromsø is kept for reuse but has to be hidden, or its dashes would lie
    // over London's sunset time.
    EXPECT_TRUE(tile->sunsetNoTimeLabel()->isHidden());
    EXPECT_FALSE(tile->sunsetLabel().isHidden());

    tile->prepareForSnapshot();
    EXPECT_TRUE(tile->timeLabel().isHidden());
    EXPECT_TRUE(tile->sunriseLabel().isHidden());
    // Undoing must go by what the city has, not simply show every label again: the unused dashes
    // label stays hidden.
    tile->undoSnapshotPreparation();
    EXPECT_FALSE(tile->timeLabel().isHidden());
    EXPECT_FALSE(tile->sunriseLabel().isHidden());
    EXPECT_FALSE(tile->sunsetLabel().isHidden());
    EXPECT_TRUE(tile->sunsetNoTimeLabel()->isHidden());
}

// The labels and the marker belong to the container's slots and the map, never to the tile itself.
// Having a parent view and a layout pass is therefore not enough to attach them.
TEST_F(CityTileTest, WithoutAContainerATileAttachesAndPlacesNothing) {
    open({kLondon});
    auto tile = std::make_shared<MRDCityDetailProjectionTile>();
    tile->setFlatCity(model->flatCities()[0]);
    WUView parent;
    parent.addSubview(tile);
    tile->layoutIfNeeded();
    EXPECT_EQ(tile->nameLabel().superview(), nullptr);
    EXPECT_EQ(tile->marker().superview(), nullptr);
}

} // namespace

namespace {

constexpr double kMarchEquinoxNoon = 1774008000; // 2026-03-20 12:00:00 UTC

// City pages as the screen shows them, on each screen size.
class CityPageGoldenTest : public CityPageTest, public ::testing::WithParamInterface<int> {
protected:
    // Settles layout and queued work before rendering. The device variant ends the name, as in
    // "meridians-city-equinox-0", so each screen size has its own golden image.
    void shoot(const std::string& what) {
        app->window().layoutIfNeeded();
        drainMain();
        const std::string name = "meridians-city-" + what + "-" + std::to_string(GetParam());
        const std::string path = ::testing::TempDir() + "/" + name + ".png";
        ASSERT_TRUE(driver->renderPNG(path));
        auto image = platform::ui::WUImage::fromPNG(path, 2);
        ASSERT_TRUE(image);
        EXPECT_TRUE(testsupport::matchesGolden(*image, name));
    }
};

TEST_P(CityPageGoldenTest, DaysNightsAndPlaces) {
    struct Shot {
        const char* name;
        double at;
        int city;
        bool rtl;
    };
    const Shot shots[] = {
        {"equinox", kMarchEquinoxNoon, kLondon, false},
        {"solstice", kJuneSolsticeNoon, kLondon, false},
        {"polar-day", kJuneSolsticeNoon, kLongyearbyen, false},
        {"rise-only", kTromsoRiseOnly, kTromso, false},
        {"nowhere", kMarchEquinoxNoon, kNowhere, false}, // the marker in the bottom-left corner
        {"rtl", kJuneSolsticeNoon, kLondon, true},
    };
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.name);
        // Set before the launch, so the page is built with the sun times and the day of this
        // moment.
        setWall(s.at);
        open({s.city, kTokyo}, GetParam(), s.rtl);
        shoot(s.name);
    }
    // Half way from London to the midnight sun: both caption groups at 0.5 to the fourth.
    setWall(kJuneSolsticeNoon);
    // This pair has different kinds of sun, which the cross-fade needs: two cities that both have
    // a sunrise and a sunset would keep their captions at full strength.
    open({kLondon, kLongyearbyen}, GetParam());
    scrollTo(0.5);
    EXPECT_NEAR(page().sunUpAllDay()->alpha(), 0.0625, 1e-9);
    shoot("crossfade");
}

// The parameter is the device variant, so every shot is taken on both screens.
INSTANTIATE_TEST_SUITE_P(Screens, CityPageGoldenTest, ::testing::Values(0, 1));

} // namespace
namespace {

TEST_F(CityPageTest, TheCrownTurnsToTheNextCity) {
    open({kKathmandu, kLondon, kTokyo});
    // Opens London, the middle of the three, so the crown has a neighbour on either side to turn
    // to.
    driver->openURL("mrd://id/9");
    app->window().layoutIfNeeded();
    ASSERT_EQ(viewed().ktCityId(), kLondon);
    // Past half a page, the crown comes to rest on the next one.
    ASSERT_TRUE(driver->rotateCrown(1.5));
    // Gives the movement time to come to rest. The index of exactly 2 below shows that it stopped
    // on a page and not between two.
    driver->advance(1);
    app->window().layoutIfNeeded();
    EXPECT_EQ(viewed().ktCityId(), kTokyo);
    EXPECT_DOUBLE_EQ(page().fractionalIndex(), 2);
}

} // namespace
