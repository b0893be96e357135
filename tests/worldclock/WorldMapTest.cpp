/*
 * Checks the world map's geometry and its night overlay on a map of 160 by 80 points: where a
 * latitude and longitude land, where the line between day and night runs on a given date, and how
 * the location dot and its accessory are placed. Drawing goes into a recording context, so tests
 * compare operations and their arguments, not pixels. The overlay is redrawn by a timer that the
 * tests drive with the manual clock. Wall time and device variant have to be set before a map is
 * made.
 */
#include "WorldClockFixture.h"
#include "platform/app/WUApplication.h"
#include "platform/log/LogSink.h"
#include "platform/log/Logger.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/gfx/RecordingContext.h"
#include "worldclock/WUColorWorldClockAdditions.h"
#include "worldclock/ZHLWorldMap.h"

#include <cmath>
#include <gtest/gtest.h>

using meridians::kZHLNoMapLocation;
using meridians::ZHLMapLocation;
using meridians::ZHLWorldMap;
using platform::gfx::RecordingContext;
using platform::ui::makeRect;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::WUImage;
using platform::ui::WUView;

namespace {

constexpr double kNewYear2026 = 1767225600;      // 2026-01-01 00:00:00 GMT
// This and the two solstices are at noon GMT, where the hour offset is 0, so the lines drawn for
// them differ by season and not by time of day.
constexpr double kMarchEquinox = 1774008000;     // 2026-03-20 12:00:00 GMT
constexpr double kJuneSolstice = 1782043200;     // 2026-06-21 12:00:00 GMT
constexpr double kDecemberSolstice = 1797854400; // 2026-12-21 12:00:00 GMT
constexpr double kWidth = 160;                   // a 160 x 80 point map at 2x
constexpr double kHeight = 80;

// A map of 160 x 80 points on a plain image, and the world clock's log lines.
class WorldMapTest : public WorldClockFixture {
protected:
    void SetUp() override {
        WorldClockFixture::SetUp();
        // Set before a map exists, since the first line looked for is logged while the map is
        // being made.
        platform::log::Logger::setDebugEnabled(true);
        platform::log::setTestSink([this](const platform::log::LogLine& l) {
            if (l.category == "Meridians")
                lines.push_back(l.message);
        });
    }
    void TearDown() override {
        platform::log::setTestSink({});
        platform::log::Logger::setDebugEnabled(false);
        platform::ui::WUScreen::setDeviceVariant(0);
        WorldClockFixture::TearDown();
    }
    static std::shared_ptr<ZHLWorldMap> makeMap() {
        // The image is sized in pixels: at scale 2 it is 320 x 160, which the scale argument turns
        // back into 160 x 80 points.
        return ZHLWorldMap::create(std::make_shared<WUImage>(
            int(kWidth * platform::ui::WUScreen::scale()),
            int(kHeight * platform::ui::WUScreen::scale()), platform::ui::WUScreen::scale()));
    }
    static bool insideMap(const Rect& r) {
        // Touching an edge counts as inside, because clamped views lie flush with it. A NaN
        // coordinate fails each comparison and so counts as outside.
        return r.minX() >= 0 && r.minY() >= 0 && r.maxX() <= kWidth && r.maxY() <= kHeight;
    }
    bool logged(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    std::vector<std::string> lines;
};

TEST_F(WorldMapTest, ProjectsOntoTheMapWrappingAndClampingOutsidePoints) {
    struct Case {
        ZHLMapLocation at;
        Point expected;
    };
    // Latitude 0, longitude 0 is half way across 160 and half way down 80, plus offsets of 0.5 and
    // 1.5: (80.5, 41.5). Longitude 180 would come to 160.5 and wraps to 0.5; latitude -90 would
    // come to 81.5 and is cut to 80.
    const Case cases[] = {
        {{0, 0}, {80.5, 41.5}},  {{90, -180}, {0.5, 1.5}},
        {{-90, 180}, {0.5, 80}}, // wrapped, then clamped to the bottom
        {{90, 180}, {0.5, 1.5}}, {kZHLNoMapLocation, {0.5, 80}},
    };
    for (const Case& c : cases) {
        const Point p = ZHLWorldMap::project(c.at, kWidth);
        EXPECT_FLOAT_EQ(p.x, c.expected.x) << c.at.latitude << "," << c.at.longitude;
        EXPECT_FLOAT_EQ(p.y, c.expected.y) << c.at.latitude << "," << c.at.longitude;
    }
    for (const ZHLMapLocation bad :
         {ZHLMapLocation{NAN, 0}, ZHLMapLocation{0, NAN}, ZHLMapLocation{NAN, NAN}}) {
        const Point p = ZHLWorldMap::project(bad, kWidth);
        // No separate NaN check is needed, as comparisons with NaN are false.
        EXPECT_TRUE(p.x >= 0 && p.x <= kWidth && p.y >= 0 && p.y <= kHeight) << p.x << "," << p.y;
    }
}

TEST_F(WorldMapTest, PlacedViewsStayInsideTheMap) {
    auto map = makeMap();
    ASSERT_EQ(map->bounds().size, (platform::ui::Size{kWidth, kHeight}));
    const ZHLMapLocation places[] = {{0, 179.9}, {0, -179.9}, {90, 0},    {-90, 0},
                                     {90, 180},  {-90, -180}, {NAN, NAN}, {0, 0}};
    for (const ZHLMapLocation& at : places) {
        WUView marker(makeRect(0, 0, 8, 8));
        map->positionLocationView(marker, at);
        EXPECT_TRUE(insideMap(marker.frame()))
            << at.latitude << "," << at.longitude << " -> " << marker.frame().origin.x << ","
            << marker.frame().origin.y;
        EXPECT_EQ(marker.frame().size, (platform::ui::Size{8, 8}));
    }
    WUView nearRight(makeRect(0, 0, 8, 8));
    // Longitude 178 projects to about 159.6; an 8 point view centred there would reach 163.6, so
    // it has to be pushed back until its right edge is at 160.
    map->positionLocationView(nearRight, {0, 178});
    EXPECT_DOUBLE_EQ(nearRight.frame().maxX(), kWidth);
    // A city without coordinates: the bottom-left corner.
    WUView nowhere(makeRect(0, 0, 8, 8));
    map->positionLocationView(nowhere, kZHLNoMapLocation);
    // The projection gives (0.5, 80) for this location, and moving the 8 point view fully inside
    // brings its origin to (0, 72).
    EXPECT_EQ(nowhere.frame().origin, (Point{0, kHeight - 8}));
}

TEST_F(WorldMapTest, SolarPositionCountsDaysFromNewYearInGMT) {
    // Nine hours ahead of GMT: the first instant below is already 09:00 there, so any use of local
    // time would shift the hour offset.
    use("Asia/Tokyo"); // the local zone plays no part
    const auto newYear = ZHLWorldMap::solarPositionAt(platform::Date::fromUnix(kNewYear2026));
    EXPECT_DOUBLE_EQ(newYear.dayNumber, 1);
    // Midnight is 12 hours before noon, and at 15 degrees an hour that is -180.
    EXPECT_DOUBLE_EQ(newYear.hourOffset, -180);
    const auto noon = ZHLWorldMap::solarPositionAt(platform::Date::fromUnix(kJuneSolstice));
    // Days count from 1 with the time of day as a fraction: 31 + 28 + 31 + 30 + 31 + 21 = 172, and
    // noon adds 0.5.
    EXPECT_DOUBLE_EQ(noon.dayNumber, 172.5);
    EXPECT_DOUBLE_EQ(noon.hourOffset, 0);
    EXPECT_NEAR(noon.declination, 23.45, 0.1);
}

TEST_F(WorldMapTest, AZeroDeclinationTangentDrawsTheLineJustBelowTheTop) {
    const auto points = ZHLWorldMap::terminatorPoints({80, 0, 0}, kWidth);
    // 360 steps of a degree have 361 ends. Each y is 1.5, where latitude 90 projects, so a zero
    // tangent must leave no NaN in the points.
    ASSERT_EQ(points.size(), 361u);
    for (const Point& p : points)
        EXPECT_FLOAT_EQ(p.y, 1.5);
}

TEST_F(WorldMapTest, NightMaskFillsFromTheLineToTheWinterPole) {
    struct Case {
        const char* name;
        double at;
        double edge; // the y the night side is closed along
    };
    // In June the south pole is dark, so the fill closes along the bottom, y = 80; in December the
    // north pole is dark and it closes along the top, y = 0.
    const Case cases[] = {
        {"equinox", kMarchEquinox, 0},
        {"june", kJuneSolstice, kHeight},
        {"december", kDecemberSolstice, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mask is drawn for the current date, so the wall time has to be in place first.
        setWall(c.at);
        auto map = makeMap();
        RecordingContext ctx;
        map->drawNightMask(ctx);

        const auto moves = ctx.opsNamed("moveTo");
        const auto lines = ctx.opsNamed("lineTo");
        // Fill: the edge, the line's start and 360 more, the two corners; stroke: the line.
        ASSERT_EQ(moves.size(), 3u);
        // In recorded order, 0 to 359 trace the line for the fill, 360 and 361 are the corners,
        // and 362 to 721 trace the line again for the stroke. The indexes below rely on this.
        ASSERT_EQ(lines.size(), 360u + 2 + 360u);
        EXPECT_EQ(moves[0].args, (std::vector<double>{0, c.edge}));
        EXPECT_EQ(lines[360].args, (std::vector<double>{kWidth, c.edge}));
        EXPECT_EQ(lines[361].args, (std::vector<double>{0, c.edge}));
        EXPECT_EQ(moves[1], moves[2]);
        // Starting at the wrap, the line runs left to right across the map.
        double x = moves[1].args[0];
        for (size_t i = 0; i < 360; ++i) {
            // Equal neighbours are allowed, but a line that started anywhere except at the wrap
            // would jump back to the left once and fail here.
            EXPECT_GE(lines[i].args[0], x) << i;
            x = lines[i].args[0];
        }
        // One degree is 160 / 360, about 0.44 points, so the line starts within about one step of
        // the left edge.
        EXPECT_LT(moves[1].args[0], 0.5);

        // Path operations are left out. What remains must come in this order, because a colour,
        // blend mode or alpha acts only on drawing done after it is set.
        const std::vector<std::string> order = {"blend", "alpha",       "fillColor",
                                                "fill",  "strokeColor", "stroke"};
        std::vector<std::string> seen;
        for (const auto& op : ctx.ops())
            if (op.name != "moveTo" && op.name != "lineTo")
                seen.push_back(op.name);
        EXPECT_EQ(seen, order);
        EXPECT_EQ(ctx.opsNamed("blend")[0].args, (std::vector<double>{17}));
        EXPECT_EQ(ctx.opsNamed("alpha")[0].args, (std::vector<double>{1}));
        // Black at 65 percent opacity, listed as red, green, blue, alpha.
        EXPECT_EQ(ctx.opsNamed("fillColor")[0].args, (std::vector<double>{0, 0, 0, 0.65}));
        const auto grey = platform::ui::WUColor::systemGray();
        EXPECT_EQ(ctx.opsNamed("strokeColor")[0].args,
                  (std::vector<double>{grey.red, grey.green, grey.blue, grey.alpha}));
        // The map drew an overlay of its own when it was made; the call above only drew into the
        // recorder.
        ASSERT_NE(map->nightMask(), nullptr);
        ASSERT_NE(map->nightMask()->image(), nullptr);
    }
}

TEST_F(WorldMapTest, TheTimerMovesTheLineAboutAPixelAtATime) {
    auto map = makeMap();
    ASSERT_NE(map->updateTerminatorTimer(), nullptr);
    // The line crosses the map once a day: 86400 seconds over 320 pixels (160 points at 2x) is 270
    // seconds a pixel.
    EXPECT_DOUBLE_EQ(map->updateTerminatorTimer()->timeInterval(), 270);
    EXPECT_TRUE(logged("Next terminator update in 270s"));
    const auto before = map->nightMask()->image();
    advance(std::chrono::seconds(270));
    // A redraw shows as a different image object; the pixels are not compared.
    EXPECT_NE(map->nightMask()->image(), before);
    // A significant time change redraws at once.
    const auto ticked = map->nightMask()->image();
    platform::notify::NotificationCenter::defaultCenter().post(
        platform::app::WUApplicationSignificantTimeChangeNotification);
    EXPECT_NE(map->nightMask()->image(), ticked);
}

TEST_F(WorldMapTest, AMissingImageSchedulesNoUpdatesAndSaysSo) {
    auto map = ZHLWorldMap::create(nullptr);
    // With no width there is no time per pixel to work out, so no timer may be made.
    EXPECT_EQ(map->updateTerminatorTimer(), nullptr);
    EXPECT_TRUE(logged("No terminator updates: the world map has no width"));
    // Neither an hour passing nor switching updates off and on may bring a timer to life while the
    // width is still missing.
    advance(std::chrono::hours(1));
    map->setUpdatesTerminator(false);
    map->setUpdatesTerminator(true);
    EXPECT_EQ(map->updateTerminatorTimer(), nullptr);
    WUView marker(makeRect(0, 0, 8, 8));
    map->positionLocationView(marker, {0, 0});
    // Placing a view on a map of zero width must not let a NaN into its frame.
    EXPECT_FALSE(std::isnan(marker.frame().origin.x));
}

TEST_F(WorldMapTest, SwitchingUpdatesOffRemovesTheOverlayAtTheNextTick) {
    auto map = makeMap();
    // Held here so that it can be compared later, and still asked for its state once the map has
    // let go of it.
    const auto timer = map->updateTerminatorTimer();
    const auto drawn = map->nightMask()->image();

    // Off then on before a tick: nothing redrawn, the same timer runs on.
    map->setUpdatesTerminator(false);
    map->setUpdatesTerminator(true);
    EXPECT_EQ(map->nightMask()->image(), drawn);
    EXPECT_EQ(map->updateTerminatorTimer(), timer);
    EXPECT_TRUE(logged("Stopping terminator updating"));
    EXPECT_TRUE(logged("Starting terminator updating again"));

    // Off: the overlay stays until the tick, which removes it and stops the timer.
    map->setUpdatesTerminator(false);
    EXPECT_NE(map->nightMask(), nullptr);
    // Exactly one interval, so this is the first tick after updates were switched off.
    advance(std::chrono::seconds(270));
    EXPECT_EQ(map->nightMask(), nullptr);
    EXPECT_EQ(map->updateTerminatorTimer(), nullptr);
    EXPECT_FALSE(timer->isValid());
    // The overlay is gone, so the next switch-on has to draw straight away and not leave the map
    // bare until a tick 270 seconds later.
    EXPECT_TRUE(map->shouldImmediatelyUpdateTerminator());

    // On again: drawn at once, just above the map image and below the marker.
    map->setUpdatesTerminator(true);
    ASSERT_NE(map->nightMask(), nullptr);
    EXPECT_NE(map->nightMask()->image(), nullptr);
    EXPECT_FALSE(map->shouldImmediatelyUpdateTerminator());
    ASSERT_NE(map->updateTerminatorTimer(), nullptr);
    ASSERT_GE(map->subviews().size(), 3u);
    EXPECT_EQ(map->subviews()[0], map->map());
    // The overlay has to be inserted at this place; added at the end, it would cover the dot.
    EXPECT_EQ(map->subviews()[1], map->nightMask());
}

TEST_F(WorldMapTest, MarkerDrawsAFilledDiscRingedInWhite) {
    meridians::WorldClockMapLocationView marker(makeRect(0, 0, 8, 8), 1);
    RecordingContext ctx;
    marker.drawRect(ctx, marker.bounds());
    const auto primary = meridians::WUColorWorldClockAdditions::worldClockPrimaryColor();
    EXPECT_EQ(ctx.opsNamed("fillColor")[0].args,
              (std::vector<double>{primary.red, primary.green, primary.blue, primary.alpha}));
    EXPECT_EQ(ctx.opsNamed("strokeColor")[0].args, (std::vector<double>{1, 1, 1, 1}));
    EXPECT_EQ(ctx.opsNamed("lineWidth")[0].args, (std::vector<double>{1}));
    const auto ovals = ctx.opsNamed("ellipse");
    ASSERT_EQ(ovals.size(), 2u);
    // The 8 x 8 bounds are inset by half the stroke width of 1, giving 7 x 7 at 0.5. A stroke
    // reaches half its width beyond its path, so the ring's outer edge falls on the bounds and is
    // not cut off.
    EXPECT_EQ(ovals[0].args, (std::vector<double>{0.5, 0.5, 7, 7}));
    // The same oval is laid down twice, once for the fill and once for the stroke.
    EXPECT_EQ(ovals[1].args, ovals[0].args);
    EXPECT_EQ(ctx.opsNamed("fill").size(), 1u);
    EXPECT_EQ(ctx.opsNamed("stroke").size(), 1u);
}

TEST_F(WorldMapTest, MarkerWithoutAStrokeWidthSaysSoAndTakesFive) {
    meridians::WorldClockMapLocationView marker(makeRect(1, 2, 3, 4));
    // Leaving out the width still gives a usable view: the frame is kept and the width falls back
    // to 5.
    EXPECT_FLOAT_EQ(marker.strokeWidth(), 5);
    EXPECT_EQ(marker.frame(), makeRect(1, 2, 3, 4));
    EXPECT_TRUE(logged("Please use designated initializer."));
}

TEST_F(WorldMapTest, BuiltInDotIsSizedByDeviceAndHiddenWithoutALocation) {
    for (int variant : {0, 1}) {
        // Comes before the map is made, as the dot gets its size along with the map.
        platform::ui::WUScreen::setDeviceVariant(variant);
        auto map = makeMap();
        const double side = variant == 0 ? 7 : 8;
        EXPECT_EQ(map->dot()->frame().size, (platform::ui::Size{side, side}));
        EXPECT_TRUE(map->dot()->isHidden());
        map->setLocation({10, 20});
        EXPECT_FALSE(map->dot()->isHidden());
        // Clearing the location hides the dot again, so it is never left standing at the
        // bottom-left corner where such a location projects.
        map->setLocation(kZHLNoMapLocation);
        EXPECT_TRUE(map->dot()->isHidden());
    }
}

TEST_F(WorldMapTest, AccessorySitsBesideTheDotInsideTheMap) {
    struct Case {
        const char* name;
        ZHLMapLocation at;
        bool right; // the accessory right of the dot
    };
    // Longitude 170 projects to about x = 156, where 40 points to the right would run past 160, so
    // the accessory goes left. At -150, about x = 14, there is no room on the left. Near the
    // poles, a box 30 high centred on the dot would stick out of the map and has to be shifted up
    // or down.
    const Case cases[] = {
        {"west", {0, -150}, true},
        {"east", {0, 170}, false},
        {"north", {89, 0}, true},
        {"south", {-89, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto map = makeMap();
        auto accessory = std::make_shared<WUView>(makeRect(0, 0, 40, 30));
        map->setLocation(c.at);
        map->setLocationAccessory(accessory);
        // The frames are read only after a layout pass, which settles where the dot and the
        // accessory go.
        map->layoutIfNeeded();
        const Rect dot = map->dot()->frame();
        const Rect box = map->accessoryContainer()->frame();
        EXPECT_EQ(box.size, (platform::ui::Size{40, 30}));
        if (c.right) {
            // The two touch exactly, with no gap between them.
            EXPECT_DOUBLE_EQ(box.minX(), dot.maxX());
        } else {
            EXPECT_DOUBLE_EQ(box.maxX(), dot.minX());
        }
        EXPECT_TRUE(insideMap(box)) << box.origin.y;
        EXPECT_TRUE(insideMap(dot)) << dot.origin.y;
        // Must be down again once layout is over.
        EXPECT_FALSE(map->modifyingAccessoryFrame());
    }
}

TEST_F(WorldMapTest, AnimatedAccessoryFadesAndSlidesInAsTheDotGrows) {
    auto map = makeMap();
    auto accessory = std::make_shared<WUView>(makeRect(0, 0, 40, 20));
    map->setLocation({0, -100}, accessory, true);
    // The view's own alpha takes its final value at once; the fade shows only in the presentation
    // values checked further down.
    EXPECT_DOUBLE_EQ(accessory->alpha(), 1);
    struct Expect {
        WUView* view;
        platform::ui::WUAnimatedProperty property;
        unsigned curve;
    };
    using platform::ui::WUAnimatedProperty;
    const Expect expected[] = {
        {accessory.get(), WUAnimatedProperty::Alpha,
         platform::ui::WUViewAnimationOptionCurveEaseIn},
        {accessory.get(), WUAnimatedProperty::Center,
         platform::ui::WUViewAnimationOptionCurveEaseOut},
        {map->dot().get(), WUAnimatedProperty::Transform,
         platform::ui::WUViewAnimationOptionCurveLinear},
    };
    for (const Expect& e : expected) {
        const auto& animations = e.view->animations();
        const auto it = std::find_if(animations.begin(), animations.end(),
                                     [&](const auto& a) { return a.property == e.property; });
        ASSERT_NE(it, animations.end()) << int(e.property);
        EXPECT_EQ(it->duration, std::chrono::milliseconds(1500));
        // The mask keeps bits 16 and 17, which hold the curve, so other options set on the
        // animation do not matter.
        EXPECT_EQ(it->options & 0x30000u, e.curve);
    }
    // Right of the dot, the accessory comes in from the left.
    EXPECT_DOUBLE_EQ(accessory->presentationCenter().x, 20 - 40);
    EXPECT_DOUBLE_EQ(accessory->presentationAlpha(), 0);
    // The full duration, after which the shown centre meets the final one and the dot's animation
    // has been removed.
    advance(std::chrono::milliseconds(1500));
    EXPECT_DOUBLE_EQ(accessory->presentationCenter().x, 20);
    EXPECT_FALSE(map->dot()->hasAnimations());
}

} // namespace
