#include "platform/ui/toolkit/ZUICTableViewCell.h"
#include "platform/ui/toolkit/ZUICTableViewController.h"
#include "tests/platform/ui/toolkit/SampleAppFixture.h"

using namespace platform::ui;

namespace {

class SubtitleCell : public ZUICTableViewCell {
public:
    SubtitleCell() : ZUICTableViewCell(WUTableViewCellStyle::Subtitle) {}
    std::string className() const override { return "SubtitleCell"; }
};

// Two sections: three rows under a 20-point header, the middle one 60 tall, then ten
// subtitle rows; the first row of section 1 takes no touches.
class Picker : public ZUICTableViewController {
public:
    void loadView() override {
        ZUICTableViewController::loadView();
        tableView()->registerClass<ZUICTableViewCell>("Cell");
        tableView()->registerClass<SubtitleCell>("Sub");
    }
    int numberOfSectionsInTableView(ZUICTableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(ZUICTableView&, int section) override {
        return section == 0 ? 3 : 10;
    }
    std::shared_ptr<WUTableViewCell> tableViewCellForRowAtIndexPath(ZUICTableView& t,
                                                                    JXIndexPath ip) override {
        auto cell = t.dequeueReusableCellWithIdentifier(ip.section == 0 ? "Cell" : "Sub", ip);
        cell->textLabel().text = std::to_string(ip.section) + "." + std::to_string(ip.row);
        cell->userInteractionEnabled = !(ip.section == 1 && ip.row == 0);
        ++made;
        return cell;
    }
    double tableViewHeightForRowAtIndexPath(ZUICTableView&, JXIndexPath ip) override {
        return ip == JXIndexPath{0, 1} ? 60 : -1;
    }
    double tableViewHeightForHeaderInSection(ZUICTableView&, int section) override {
        return section == 0 ? 20 : 0;
    }
    std::shared_ptr<WUView> tableViewViewForHeaderInSection(ZUICTableView&, int) override {
        return header;
    }
    void tableViewDidSelectRowAtIndexPath(ZUICTableView&, JXIndexPath ip) override {
        selected.push_back(ip);
    }

    std::shared_ptr<WUView> header = std::make_shared<WUView>();
    std::vector<JXIndexPath> selected;
    int made = 0;
};

class TableViewTest : public testsupport::SampleAppFixture {
protected:
    void SetUp() override {
        SampleAppFixture::SetUp();
        screen().addSubview(picker->view());
        picker->view()->setFrame(makeRect(0, 0, 120, 150));
        table().layoutIfNeeded();
    }
    ZUICTableView& table() { return *picker->tableView(); }
    std::shared_ptr<Picker> picker = std::make_shared<Picker>();
};

} // namespace

TEST_F(TableViewTest, HeadersAndRowHeightsStackTheRows) {
    EXPECT_EQ(table().numberOfSections(), 2);
    EXPECT_EQ(table().numberOfRowsInSection(1), 10);
    EXPECT_EQ(table().numberOfRowsInSection(7), 0);
    struct Case {
        JXIndexPath ip;
        Rect rect;
    } cases[] = {{{0, 0}, makeRect(0, 20, 120, 44)},
                 {{0, 1}, makeRect(0, 64, 120, 60)},
                 {{0, 2}, makeRect(0, 124, 120, 44)},
                 {{1, 0}, makeRect(0, 168, 120, 44)},
                 {{1, 9}, makeRect(0, 168 + 9 * 44, 120, 44)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ip.section << "." << c.ip.row);
        EXPECT_EQ(table().rectForRowAtIndexPath(c.ip), c.rect);
    }
    EXPECT_FALSE(table().rectForRowAtIndexPath({1, 10}));
    EXPECT_EQ(table().contentSize.height, 168 + 10 * 44);
    EXPECT_EQ(picker->header->frame(), makeRect(0, 0, 120, 20));
    EXPECT_EQ(table().headerViewForSection(0), picker->header);
    EXPECT_EQ(table().indexPathForRowAtPoint({5, 100}), (JXIndexPath{0, 1}));
    EXPECT_FALSE(table().indexPathForRowAtPoint({5, 10})); // the header
    // Only rows in view have cells.
    EXPECT_EQ(table().visibleCells().size(), 3u);
    EXPECT_FALSE(table().cellForRowAtIndexPath({1, 0}));
}

TEST_F(TableViewTest, CellsComeFromTheirRegisteredClassAndAreReusedUnderTheirIdentifier) {
    EXPECT_FALSE(table().dequeueReusableCellWithIdentifier("Nobody", {0, 0}));
    auto first = table().cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->className(), "ZUICTableViewCell");
    EXPECT_EQ(first->reuseIdentifier(), "Cell");
    EXPECT_FALSE(first->detailTextLabel());
    const auto sectionZero = table().visibleCells();
    table().setContentOffset({0, 200});
    auto sub = std::dynamic_pointer_cast<SubtitleCell>(table().cellForRowAtIndexPath({1, 2}));
    ASSERT_TRUE(sub);
    ASSERT_TRUE(sub->detailTextLabel());
    sub->layoutIfNeeded();
    EXPECT_LE(sub->textLabel().frame().maxY(), sub->detailTextLabel()->frame().minY());
    // Section 0's cells wait for section 0: the subtitle rows never got one of them.
    for (const auto& cell : table().visibleCells())
        EXPECT_EQ(std::count(sectionZero.begin(), sectionZero.end(), cell), 0);
    table().setContentOffset({0, 0});
    const auto again = table().cellForRowAtIndexPath({0, 0});
    EXPECT_EQ(std::count(sectionZero.begin(), sectionZero.end(), again), 1);
    EXPECT_EQ(again->textLabel().text, "0.0");
}

TEST_F(TableViewTest, ATapSelectsARowThatTakesTouchesAndDeselectingClearsIt) {
    ASSERT_TRUE(driver->tap(Point{60, 90})); // row 0.1
    EXPECT_EQ(picker->selected, (std::vector<JXIndexPath>{{0, 1}}));
    EXPECT_EQ(table().indexPathForSelectedRow(), (JXIndexPath{0, 1}));
    EXPECT_TRUE(table().cellForRowAtIndexPath({0, 1})->isSelected());
    // Scrolled away and back, the row's new cell shows the selection still.
    table().setContentOffset({0, 300});
    table().setContentOffset({0, 0});
    EXPECT_TRUE(table().cellForRowAtIndexPath({0, 1})->isSelected());
    table().deselectRowAtIndexPath({0, 1}, true);
    EXPECT_FALSE(table().indexPathForSelectedRow());
    EXPECT_FALSE(table().cellForRowAtIndexPath({0, 1})->isSelected());

    table().setContentOffset({0, 100});
    ASSERT_TRUE(driver->tap(Point{60, 90})); // row 1.0 takes no touches
    table().allowsSelection = false;
    ASSERT_TRUE(driver->tap(Point{60, 30})); // row 0.2, but selection is off
    EXPECT_EQ(picker->selected.size(), 1u);
    EXPECT_FALSE(table().indexPathForSelectedRow());

    table().selectRowAtIndexPath(JXIndexPath{4, 0}, false, WUTableViewScrollPosition::None);
    EXPECT_FALSE(table().indexPathForSelectedRow());
    table().selectRowAtIndexPath(JXIndexPath{1, 9}, false, WUTableViewScrollPosition::Bottom);
    EXPECT_EQ(table().indexPathForSelectedRow(), (JXIndexPath{1, 9}));
    EXPECT_DOUBLE_EQ(table().contentOffset().y, table().contentSize.height - 150);
    EXPECT_TRUE(picker->selected.size() == 1u); // a program's selection tells nobody
}

TEST_F(TableViewTest, AGlideKeepsTheRowsItPassesOver) {
    table().setContentOffset({0, 400}, true);
    driver->advance(WUScrollView::kDecelerationSeconds / 2);
    const double shownAt = table().presentationBounds().origin.y;
    const auto ip = table().indexPathForRowAtPoint({5, shownAt + 1});
    ASSERT_TRUE(ip);
    ASSERT_LT(table().rectForRowAtIndexPath(*ip)->maxY(), 400); // not where it will rest
    EXPECT_TRUE(table().cellForRowAtIndexPath(*ip));
}
