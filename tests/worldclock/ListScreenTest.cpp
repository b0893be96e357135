/*
 * Checks the list screen inside the launched app: its rows, the view shown in place of an empty
 * list, and how it works with the navigation stack. With cities stored, a plain launch puts a city
 * page over the list, so tests of the rows go back with showList first. Tests change the stored
 * list and then call model->reloadCities, which brings the change to the screens. A covered list
 * puts its reload off until it is shown again. The golden tests render the list, its snapshot form
 * and the empty screen.
 */
#include "MeridiansAppFixture.h"
#include "platform/hourkit/TMKTextAttributes.h"
#include "platform/ui/WUImage.h"
#include "tests/support/GoldenImage.h"
#include "worldclock/WorldClockListCell.h"

#include <gtest/gtest.h>

using namespace meridians;
using namespace cityfixture;
using platform::ui::JXIndexPath;

namespace {

using Stack = std::vector<std::string>;

class ListScreenTest : public MeridiansAppFixture {
protected:
    // Gives null when the row has no cell or the cell is of another type, so a caller can assert
    // on the result.
    std::shared_ptr<WorldClockListCell> cellAt(int row) {
        return std::dynamic_pointer_cast<WorldClockListCell>(
            list()._testingTableView()->cellForRowAtIndexPath(JXIndexPath{0, row}));
    }
    // The layout pass matters: the table's cells are read straight afterwards.
    void showList() {
        driver->openURL("mrd://list");
        app->window().layoutIfNeeded();
    }
};

} // namespace

TEST_F(ListScreenTest, AnEmptyListShowsTheNoContentViewUntilTheFirstCity) {
    setList({});
    launch();
    auto& screen = list();
    ASSERT_TRUE(screen.noContentView());
    EXPECT_FALSE(screen.noContentView()->isHidden());
    EXPECT_EQ(screen.noContentView()->title(), "No World Clocks");
    EXPECT_EQ(screen.noContentView()->message(),
              "Add World Clocks from the Clock app on your Ventaro.");
    EXPECT_TRUE(screen._testingTableView()->isHidden());

    // The same screen object is used throughout: the table and the view for the empty list swap
    // places without a new launch.
    setList({kTokyo});
    model->reloadCities();
    EXPECT_TRUE(screen.noContentView()->isHidden());
    EXPECT_FALSE(screen._testingTableView()->isHidden());
    EXPECT_EQ(screen._testingTableView()->numberOfRowsInSection(0), 1);
}

TEST_F(ListScreenTest, AListEmptiedUnderAPagePopsBackAndACoveredListReloadsLater) {
    setList({kTokyo, kLondon});
    launch();
    // A page appears in the stack under its city's id, here 10 for Tokyo, the first city of the
    // list.
    ASSERT_EQ(stack(), (Stack{"list", "10"}));
    setList({kTokyo, kLondon, kSydney});
    model->reloadCities();
    // The list lies under the page, so it only notes that a reload is due. Showing it carries the
    // reload out, and the third row appears.
    EXPECT_TRUE(list().deferredViewReload());
    showList();
    EXPECT_FALSE(list().deferredViewReload());
    EXPECT_EQ(list()._testingTableView()->numberOfRowsInSection(0), 3);

    driver->openURL("mrd://id/10");
    // A page cannot stand without a city, so emptying the list has to take it off the stack as
    // well.
    setList({});
    model->reloadCities();
    EXPECT_EQ(stack(), (Stack{"list"}));
}

TEST_F(ListScreenTest, ReturningToTheListSelectsTheRememberedRow) {
    setList({kLondon, kTokyo, kSydney});
    // Stored before the launch, which then opens Sydney instead of the first city. On the way back
    // the selection is row 2, Sydney's place in the list.
    remember(kSydney);
    launch();
    ASSERT_EQ(stack(), (Stack{"list", "11"}));
    showList();
    EXPECT_EQ(list()._testingTableView()->indexPathForSelectedRow(), (JXIndexPath{0, 2}));
}

TEST_F(ListScreenTest, ARowOpensItsCityAndARowPastTheEndLogsTheFailure) {
    setList({kLondon, kTokyo});
    launch();
    showList();
    auto& table = *list()._testingTableView();
    list().tableViewDidSelectRowAtIndexPath(table, JXIndexPath{0, 1});
    EXPECT_EQ(stack(), (Stack{"list", "10"}));
    EXPECT_EQ(delegate->selectedCity()->ktCityId(), kTokyo);
    showList();
    // Drops what launch and navigation have logged, so the failure message must be the only line
    // left.
    lines.clear();
    // Two cities have rows 0 and 1, so row 2 is the first one past the end. Nothing is pushed, and
    // the row does not stay selected.
    list().tableViewDidSelectRowAtIndexPath(table, JXIndexPath{0, 2});
    EXPECT_EQ(stack(), (Stack{"list"}));
    EXPECT_EQ(lines, std::vector<std::string>{
                         "Failed to push view controller for selected city at index 2"});
    EXPECT_FALSE(table.indexPathForSelectedRow());
}

TEST_F(ListScreenTest, TheDayLineWritesTheDifferenceInSmallCaps) {
    setList({kTokyo});
    launch();
    showList();
    auto cell = cellAt(0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->city(), "Tokyo");
    const auto& line = *cell->dayDifferenceLabel->attributedText;
    EXPECT_EQ(line.string(), "Today, +9HRS");
    // In "Today, +9HRS" the unit starts at index 9. Only the unit carries a font of its own; the
    // text before it has none set.
    const size_t unit = line.string().find("HRS");
    ASSERT_TRUE(line.attributesAtIndex(unit).font);
    EXPECT_TRUE(line.attributesAtIndex(unit).font->smallCaps());
    EXPECT_FALSE(line.attributesAtIndex(0).font);
    const auto& time = *cell->timeLabel->attributedText;
    EXPECT_EQ(time.string(), "9:00PM");
    EXPECT_TRUE(time.attributesAtIndex(4).font && time.attributesAtIndex(4).font->smallCaps());
}

TEST_F(ListScreenTest, TheMinuteTickUpdatesTheVisibleRows) {
    setList(kWearersList);
    launch();
    showList();
    auto& table = *list()._testingTableView();
    const auto visible = table.visibleCells();
    // The wearer's list must be longer than the screen, or the test could not tell that the tick
    // leaves rows without a cell alone.
    ASSERT_LT(visible.size(), kWearersList.size());
    advance(std::chrono::seconds(60));
    auto first = cellAt(0);
    ASSERT_TRUE(first);
    // Cupertino, eight hours behind noon UTC.
    EXPECT_EQ(first->time()->string(), "4:01AM");
    EXPECT_EQ(table.visibleCells().size(), visible.size());
}

TEST_F(ListScreenTest, ASnapshotHidesTimesAndDayLinesUntilTheForeground) {
    setList({kLondon, kTokyo});
    launch();
    showList();
    ASSERT_TRUE(driver->snapshot());
    for (int row = 0; row < 2; ++row) {
        EXPECT_TRUE(cellAt(row)->timeLabel->isHidden());
        EXPECT_TRUE(cellAt(row)->dayDifferenceLabel->isHidden());
        // Only the parts that go stale are hidden. The cell's content stays visible in the
        // snapshot.
        EXPECT_FALSE(cellAt(row)->content->isHidden());
    }
    driver->background();
    app->enterForeground();
    for (int row = 0; row < 2; ++row) {
        EXPECT_FALSE(cellAt(row)->timeLabel->isHidden());
        EXPECT_FALSE(cellAt(row)->dayDifferenceLabel->isHidden());
    }
}

// The list, its snapshot form and the empty screen, on each screen and either way round.
class ListScreenGoldenTest : public MeridiansAppFixture,
                             public ::testing::WithParamInterface<std::tuple<int, bool>> {
protected:
    // The name carries both parameters, as in "meridians-list-rtl-1", so no two runs share a
    // golden image.
    void shoot(const std::string& what) {
        const auto [variant, rtl] = GetParam();
        const std::string name =
            "meridians-" + what + "-" + (rtl ? "rtl-" : "") + std::to_string(variant);
        const std::string path = ::testing::TempDir() + "/" + name + ".png";
        ASSERT_TRUE(driver->renderPNG(path));
        auto image = platform::ui::WUImage::fromPNG(path, 2);
        ASSERT_TRUE(image);
        EXPECT_TRUE(testsupport::matchesGolden(*image, name));
    }
};

TEST_P(ListScreenGoldenTest, FourCitiesTheirSnapshotAndTheEmptyList) {
    const auto [variant, rtl] = GetParam();
    setList({kKathmandu, kPagoPago, kLondon, kTokyo}); // +5:45 and -11 among them
    launch("mrd://list", variant, rtl);
    // The row height depends on the device variant set by the launch, so it is checked only after
    // it.
    EXPECT_DOUBLE_EQ(WorldClockListCell::height(), variant == 0 ? 69 : 76.5);
    driver->openURL("mrd://list");
    EXPECT_DOUBLE_EQ(list()._testingTableView()->rowHeight, WorldClockListCell::height());
    shoot("list");
    ASSERT_TRUE(driver->snapshot());
    shoot("snapshot");
    setList({});
    // Empties the running list rather than launching with none, so the image also covers the
    // change from rows to the empty screen.
    model->reloadCities();
    app->window().layoutIfNeeded();
    shoot("empty");
}

// Two screens times two writing directions make four runs.
INSTANTIATE_TEST_SUITE_P(Screens, ListScreenGoldenTest,
                         ::testing::Combine(::testing::Values(0, 1), ::testing::Bool()));
