#include "platform/ui/WUTouch.h"
#include "platform/ui/toolkit/ZUICTiledLayoutView.h"
#include "tests/platform/ui/toolkit/SampleAppFixture.h"

#include <cmath>
#include <limits>

using namespace platform::ui;

namespace {

class PageTile : public ZUICTileView {
public:
    std::string className() const override { return "PageTile"; }
};
class RowTile : public ZUICTileView {
public:
    std::string className() const override { return "RowTile"; }
    void prepareForReuse() override {
        ZUICTileView::prepareForReuse();
        ++reuses;
    }
    int reuses = 0;
};

// A page-sized tile over a section of rows a third of the view tall, as the activity page
// has them; every tile asked for is written down.
class TwoSections : public ZUICTiledLayoutViewDataSource, public ZUICTiledLayoutViewDelegate {
public:
    int numberOfSectionsInTiledLayoutView(ZUICTiledLayoutView&) override { return 2; }
    int tiledLayoutViewNumberOfTilesInSection(ZUICTiledLayoutView&, int section) override {
        return section == 0 ? 1 : rows;
    }
    std::shared_ptr<ZUICTileView> tiledLayoutViewTileAtIndexPath(ZUICTiledLayoutView& v,
                                                                 JXIndexPath ip) override {
        asked.push_back(ip);
        if (ip.section == 0)
            return v.dequeueTileOfClass<PageTile>(ip);
        return v.dequeueTileOfClass<RowTile>(ip);
    }
    Size tiledLayoutViewSizeForTilesInSection(ZUICTiledLayoutView& v, int section) override {
        return section == 0 ? ZUICTileSizeFullPage : Size{v.bounds().size.width, 50};
    }
    WUEdgeInsets tiledLayoutViewInsetsForSection(ZUICTiledLayoutView&, int s) override {
        return s == 1 ? WUEdgeInsets{1, 3, 1, 3} : WUEdgeInsets{};
    }
    WUEdgeInsets tiledLayoutViewInsetsForTilesInSection(ZUICTiledLayoutView&, int s) override {
        return s == 1 ? WUEdgeInsets{2, 1, 2, 1} : WUEdgeInsets{};
    }
    void tiledLayoutViewTappedCellAtIndexPath(ZUICTiledLayoutView&, JXIndexPath ip) override {
        tapped.push_back(ip);
    }
    void tiledLayoutViewWillBeginUpdates(ZUICTiledLayoutView&) override { log.push_back("will"); }
    void tiledLayoutViewDidEndUpdates(ZUICTiledLayoutView&) override { log.push_back("did"); }
    void scrollViewWillEndDragging(WUScrollView& s, Point, Point* target) override {
        proposed = *target;
        *target = static_cast<ZUICTiledLayoutView&>(s).adjustTargetContentOffset(*target, 0);
    }

    int rows = 8;
    std::vector<JXIndexPath> asked;
    std::vector<JXIndexPath> tapped;
    std::vector<std::string> log;
    Point proposed;
};

class TiledLayoutViewTest : public testsupport::SampleAppFixture {
protected:
    void SetUp() override {
        SampleAppFixture::SetUp();
        tiled->dataSource = sections;
        tiled->setDelegate(sections);
        screen().addSubview(tiled);
        tiled->layoutIfNeeded();
    }
    std::shared_ptr<ZUICTiledLayoutView> tiled =
        std::make_shared<ZUICTiledLayoutView>(makeRect(0, 0, 120, 150));
    std::shared_ptr<TwoSections> sections = std::make_shared<TwoSections>();
};

} // namespace

TEST_F(TiledLayoutViewTest, TilesFollowAtAPitchOfOneTileHeightWithInsetsInsideTheirSlots) {
    EXPECT_EQ(tiled->contentSize, (Size{120, 150 + 8 * 50}));
    ASSERT_TRUE(tiled->tileAtIndexPath({0, 0}));
    EXPECT_EQ(tiled->tileAtIndexPath({0, 0})->frame(), makeRect(0, 0, 120, 150));
    EXPECT_FALSE(tiled->tileAtIndexPath({1, 0})); // below the screen
    tiled->setContentOffset({0, 150});
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        auto tile = tiled->tileAtIndexPath({1, row});
        ASSERT_TRUE(tile);
        // Section insets (1, 3) then tile insets (2, 1) inside the 50-point slot.
        EXPECT_EQ(tile->frame(), makeRect(4, 150 + row * 50 + 3, 112, 44));
        // The page's own rule for where a tile starts: frame height + (index - 1) * tile height.
        EXPECT_DOUBLE_EQ(tiled->slotForIndexPath({1, row})->minY(), 150 + row * 50.0);
    }
    EXPECT_FALSE(tiled->tileAtIndexPath({0, 0})); // scrolled away
    EXPECT_EQ(tiled->indexPathAtPoint({10, 149}), (JXIndexPath{0, 0}));
    EXPECT_EQ(tiled->indexPathAtPoint({10, 260}), (JXIndexPath{1, 2}));
    EXPECT_FALSE(tiled->indexPathAtPoint({10, 2000}));
    EXPECT_FALSE(tiled->slotForIndexPath({1, 8}));
    EXPECT_FALSE(tiled->slotForIndexPath({-1, 0}));
}

TEST_F(TiledLayoutViewTest, TilesScrolledAwayAreDequeuedAgainByTheirClassOnly) {
    const auto page = tiled->tileAtIndexPath({0, 0});
    tiled->setContentOffset({0, 150});
    std::vector<ZUICTileView*> firstRows;
    for (int row = 0; row < 3; ++row)
        firstRows.push_back(tiled->tileAtIndexPath({1, row}).get());
    tiled->setContentOffset({0, 300}); // rows 0-2 leave, rows 3-5 come
    for (int row = 3; row < 6; ++row) {
        auto tile = std::dynamic_pointer_cast<RowTile>(tiled->tileAtIndexPath({1, row}));
        ASSERT_TRUE(tile);
        EXPECT_NE(std::find(firstRows.begin(), firstRows.end(), tile.get()), firstRows.end());
        EXPECT_EQ(tile->reuses, 1);
    }
    // The page tile waited through all that for a page tile: back at the top it is the same.
    tiled->setContentOffset({0, 0});
    EXPECT_EQ(tiled->tileAtIndexPath({0, 0}), page);
    EXPECT_EQ(tiled->tileAtIndexPath({0, 0})->superview(), tiled.get());
}

TEST_F(TiledLayoutViewTest, EachReloadAsksAgainForTheVisibleTilesItNamesOnly) {
    tiled->setContentOffset({0, 100}); // the page tile's last 50 points and rows 0 and 1
    struct Case {
        const char* name;
        std::function<void()> reload;
        std::vector<JXIndexPath> asked;
    } cases[] = {
        {"everything", [&] { tiled->reloadData(); }, {{0, 0}, {1, 0}, {1, 1}}},
        {"a section", [&] { tiled->reloadDataInSection(1); }, {{1, 0}, {1, 1}}},
        {"items of a section",
         [&] {
             tiled->reloadDataInSection(1, {1, 6});
         },
         {{1, 1}}},
        {"a section out of range", [&] { tiled->reloadDataInSection(5); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sections->asked.clear();
        c.reload();
        EXPECT_EQ(sections->asked, c.asked);
    }
    // A reload that drops rows pulls the offset back inside the content.
    sections->rows = 0;
    tiled->setContentOffset({0, 400});
    sections->rows = 1;
    tiled->reloadData();
    EXPECT_DOUBLE_EQ(tiled->contentOffset().y, 50);
}

TEST_F(TiledLayoutViewTest, GravityPlacesATileAndADragSnapsToOne) {
    struct Case {
        JXIndexPath ip;
        double gravity;
        double y;
    } cases[] = {
        {{0, 0}, 0, 0},     {{1, 0}, 0, 150}, {{1, 2}, 0, 250},
        {{1, 2}, 0.5, 200}, {{1, 2}, 1, 150}, {{1, 7}, 0, 400}, // clamped to the end
        {{1, 9}, 0, 123},                                       // no such tile: where it is
    };
    tiled->setContentOffset({0, 123});
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ip.section << "/" << c.ip.row << " @" << c.gravity);
        EXPECT_DOUBLE_EQ(tiled->contentOffsetForIndexPath(c.ip, c.gravity).y, c.y);
    }
    EXPECT_DOUBLE_EQ(tiled->adjustTargetContentOffset({0, 230}, 0).y, 250);
    EXPECT_DOUBLE_EQ(tiled->adjustTargetContentOffset({0, 180}, 0.5).y, 200);
    EXPECT_DOUBLE_EQ(
        tiled->adjustTargetContentOffset({0, std::numeric_limits<double>::infinity()}, 0).y, 123);

    tiled->setContentOffset({0, 150});
    ASSERT_TRUE(driver->swipe({60, 140}, {60, 100}));
    driver->advance(WUScrollView::kDecelerationSeconds);
    EXPECT_NE(std::fmod(sections->proposed.y - 150, 50), 0);
    EXPECT_DOUBLE_EQ(std::fmod(tiled->contentOffset().y - 150, 50), 0);
    EXPECT_GT(tiled->contentOffset().y, 150);
}

TEST_F(TiledLayoutViewTest, AGlideKeepsTheTilesItPassesOverUntilItRests) {
    tiled->setContentOffset({0, 350}, true);
    driver->advance(WUScrollView::kDecelerationSeconds / 2);
    const double shownAt = tiled->presentationBounds().origin.y;
    ASSERT_GT(shownAt, 0);
    ASSERT_LT(shownAt, 350);
    // The rows on screen mid-way are there to be drawn.
    const auto ip = tiled->indexPathAtPoint({10, shownAt + 1});
    ASSERT_LT(tiled->slotForIndexPath(*ip)->maxY(), 350); // not among where it will rest
    ASSERT_TRUE(ip);
    EXPECT_TRUE(tiled->tileAtIndexPath(*ip));
    driver->advance(WUScrollView::kDecelerationSeconds);
    tiled->setContentOffset({0, 351}); // the next move lets the passed ones go
    EXPECT_FALSE(tiled->tileAtIndexPath({0, 0}));
}

TEST_F(TiledLayoutViewTest, ATileMadeForAGlideStandsInItsSlotAtOnce) {
    tiled->setContentOffset({0, 350}, true);
    driver->advance(WUScrollView::kDecelerationSeconds / 2);
    // Made as the glide began, for a slot between where it started and where it will rest.
    const auto row = tiled->tileAtIndexPath({1, 3});
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->hasAnimations());
    EXPECT_EQ(row->presentationFrame(), row->frame());
}

TEST_F(TiledLayoutViewTest, EasingIsZeroAtRestAndGrowsToOneAsATileLeaves) {
    auto page = tiled->tileAtIndexPath({0, 0});
    EXPECT_DOUBLE_EQ(page->easing(), 0);
    tiled->setContentOffset({0, 75});
    EXPECT_DOUBLE_EQ(page->easing(), -0.5);
    EXPECT_DOUBLE_EQ(tiled->tileAtIndexPath({1, 0})->easing(), 0.5);
    tiled->setContentOffset({0, 149});
    EXPECT_NEAR(page->easing(), -1, 0.01);
    EXPECT_GE(page->easing(), -1);
}

TEST_F(TiledLayoutViewTest, UpdatesTellTheDelegateOnceAroundTheOutermostPair) {
    tiled->beginUpdates();
    tiled->beginUpdates();
    sections->rows = 2;
    tiled->reloadData();
    tiled->endUpdatesAnimated(false, false);
    EXPECT_EQ(sections->log, std::vector<std::string>{"will"});
    tiled->endUpdatesAnimated(false, false);
    tiled->endUpdatesAnimated(false, false); // unbalanced: ignored
    EXPECT_EQ(sections->log, (std::vector<std::string>{"will", "did"}));
    EXPECT_EQ(tiled->contentSize.height, 250);
}

TEST_F(TiledLayoutViewTest, ATapNamesItsTileAndADragDoesNot) {
    ASSERT_TRUE(driver->tap(Point{60, 60}));
    ASSERT_TRUE(driver->swipe({60, 140}, {60, 60}));
    EXPECT_EQ(sections->tapped, (std::vector<JXIndexPath>{{0, 0}}));
}

TEST_F(TiledLayoutViewTest, TheCrownTurnsPagesAndComesToRestOnATile) {
    tiled->pagingEnabled = true;
    tiled->zuic_setMechanizedScrollingEnabled(true);
    auto& crown = tiled->zuic_crownInputSequencer();
    crown.screenSpaceMultiplier *= 1.6;
    ASSERT_TRUE(tiled->becomeFirstResponder());
    EXPECT_TRUE(driver->rotateCrown(1));
    EXPECT_DOUBLE_EQ(tiled->contentOffset().y, 64);
    driver->advance(ZUICCrownInputSequencer::kIdleSeconds);
    EXPECT_TRUE(tiled->isScrollAnimating());
    driver->advance(WUScrollView::kDecelerationSeconds);
    EXPECT_DOUBLE_EQ(tiled->contentOffset().y, 0); // nearer the page than the first row
    EXPECT_TRUE(driver->rotateCrown(2));
    driver->advance(ZUICCrownInputSequencer::kIdleSeconds + WUScrollView::kDecelerationSeconds);
    EXPECT_DOUBLE_EQ(tiled->contentOffset().y, 150);
}

TEST(TileViewTest, EachStateShowsItsOwnBackgroundElseTheNormalOne) {
    ZUICTileView tile(makeRect(0, 0, 50, 50));
    EXPECT_EQ(tile.backgroundColor(), WUColor::clear());
    const WUColor normal = WUColor::rgb(60, 60, 60), pressed = WUColor::rgb(36, 36, 36),
                  disabled = WUColor::rgb(20, 20, 20);
    tile.setBackgroundColorForState(normal, WUControlStateNormal);
    tile.setBackgroundColorForState(pressed, WUControlStateHighlighted);
    tile.setBackgroundColorForState(disabled, WUControlStateDisabled);
    struct Case {
        unsigned state;
        WUColor shown;
    } cases[] = {{WUControlStateNormal, normal},
                 {WUControlStateHighlighted, pressed},
                 {WUControlStateDisabled, disabled},
                 {WUControlStateSelected, normal}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        tile.setState(c.state);
        EXPECT_EQ(tile.backgroundColor(), c.shown);
    }
    tile.setState(WUControlStateNormal);
    tile.setHighlighted(true);
    EXPECT_EQ(tile.backgroundColor(), pressed);
    tile.prepareForReuse();
    EXPECT_EQ(tile.backgroundColor(), normal);
    // The darkening covers whatever is added after it.
    WUView& dark = tile.darkeningView();
    EXPECT_DOUBLE_EQ(dark.alpha(), 0);
    tile.addSubview(std::make_shared<WUView>(makeRect(0, 0, 10, 10)));
    tile.layoutIfNeeded();
    tile.setNeedsLayout();
    tile.layoutIfNeeded();
    EXPECT_EQ(tile.subviews().back().get(), &dark);
    EXPECT_EQ(dark.frame(), tile.bounds());
}

TEST_F(TiledLayoutViewTest, APressHighlightsTheTileUntilTheFingerLifts) {
    auto page = tiled->tileAtIndexPath({0, 0});
    page->setBackgroundColorForState(WUColor::black(), WUControlStateNormal);
    page->setBackgroundColorForState(WUColor::white(), WUControlStateHighlighted);
    ASSERT_TRUE(driver->tap(Point{60, 60}));
    EXPECT_EQ(page->backgroundColor(), WUColor::black());
    EXPECT_EQ(page->state(), unsigned(WUControlStateNormal));
    // A finger that moves scrolls: the tile stops looking pressed at once.
    WUTouch touch{{60, 60}, WUTouchPhase::Began, page.get()};
    page->touchesBegan(touch);
    EXPECT_EQ(page->backgroundColor(), WUColor::white());
    touch.locationInWindow = {60, 40};
    page->touchesMoved(touch);
    EXPECT_EQ(page->backgroundColor(), WUColor::black());
    page->touchesEnded(touch);
}
