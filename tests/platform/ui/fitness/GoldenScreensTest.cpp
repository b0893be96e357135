/*
 * Renders toolkit and fitness widgets on both device variants and compares each picture with a
 * stored golden image. For each case expectScreen launches the sample app, asks a builder function
 * for the widget, puts it on a black cover, renders the screen to a PNG and reads that back for
 * the comparison. The small classes before the fixture supply fixed tiles, rows and bars, so that
 * the same content is drawn on each run. The golden's name carries the variant, because the
 * widgets are laid out to the screen's bounds.
 */
#include "platform/ui/WUImage.h"
#include "platform/ui/WUImageView.h"
#include "platform/ui/fitness/VGUIChartDashedBackgroundView.h"
#include "platform/ui/fitness/VGUIChartView.h"
#include "platform/ui/fitness/VGUIFitnessFonts.h"
#include "platform/ui/fitness/VGUIImages.h"
#include "platform/ui/fitness/VGUIMetricColors.h"
#include "platform/ui/fitness/VGUITileView.h"
#include "platform/ui/fitness/VTRingsView.h"
#include "platform/ui/toolkit/DRUISAlertPlatterView.h"
#include "platform/ui/toolkit/ZUICTableViewCell.h"
#include "platform/ui/toolkit/ZUICTableViewController.h"
#include "platform/ui/toolkit/ZUICTiledLayoutView.h"
#include "tests/platform/ui/toolkit/SampleAppFixture.h"
#include "tests/support/GoldenImage.h"

#include <cmath>
#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

using namespace platform::ui;

namespace {

// A rings tile over rows of rounded tiles, as the activity page stacks them.
class RingsPage : public ZUICTiledLayoutViewDataSource, public ZUICTiledLayoutViewDelegate {
public:
    int numberOfSectionsInTiledLayoutView(ZUICTiledLayoutView&) override { return 2; }
    int tiledLayoutViewNumberOfTilesInSection(ZUICTiledLayoutView&, int s) override {
        return s == 0 ? 1 : 4;
    }
    std::shared_ptr<ZUICTileView> tiledLayoutViewTileAtIndexPath(ZUICTiledLayoutView& v,
                                                                 JXIndexPath ip) override {
        if (ip.section == 0) {
            auto tile = v.dequeueTileOfClass<VGUITileView>(ip);
            tile->setBackgroundColorForState(WUColor::black(), WUControlStateNormal);
            auto rings = VTRingsView::ringsViewConfiguredForThreeRingsOnWatch();
            rings->setFrame(v.bounds());
            // The three values cover a ring partly filled, one exactly closed and one that runs
            // past its start by 0.3 of a turn.
            rings->setActiveEnergyPercentage(0.25, false);
            rings->setBriskPercentage(1.0, false);
            rings->setMovingHoursPercentage(1.3, false);
            tile->addSubview(rings);
            return tile;
        }
        auto tile = v.dequeueTileOfClass<ZUICTileView>(ip);
        // The size comes from the same method the layout asks, so the image follows the tile on
        // either screen. It is 2 narrower and 4 shorter than the tile and sits at its origin,
        // which leaves the gaps at the right and below.
        const Size size = tiledLayoutViewSizeForTilesInSection(v, 1);
        auto back = std::make_shared<WUImageView>(VGUIGenerateRoundedCornerImage(
            WUColor::rgb(29, 29, 29), {size.width - 2, size.height - 4}));
        back->setFrame(makeRect(0, 0, size.width - 2, size.height - 4));
        tile->addSubview(back);
        return tile;
    }
    Size tiledLayoutViewSizeForTilesInSection(ZUICTiledLayoutView& v, int s) override {
        return s == 0 ? ZUICTileSizeFullPage
                      : Size{v.bounds().size.width, std::round(v.bounds().size.height / 3)};
    }
    WUEdgeInsets tiledLayoutViewInsetsForTilesInSection(ZUICTiledLayoutView&, int s) override {
        return s == 1 ? WUEdgeInsets{2, 1, 2, 1} : WUEdgeInsets{};
    }
};

class ThreeRows : public ZUICTableViewController {
public:
    void loadView() override {
        // The base class has to load first, as tableView() is needed for registering the cell. The
        // name given here must match the one used for dequeuing below.
        ZUICTableViewController::loadView();
        tableView()->registerClass<ZUICTableViewCell>("Cell");
    }
    int tableViewNumberOfRowsInSection(ZUICTableView&, int) override { return 3; }
    std::shared_ptr<WUTableViewCell> tableViewCellForRowAtIndexPath(ZUICTableView& t,
                                                                    JXIndexPath ip) override {
        auto cell = t.dequeueReusableCellWithIdentifier("Cell", ip);
        // One title for each of the three rows; raising the row count without adding a title would
        // read past the array.
        const char* titles[] = {"Female", "Male", "Other"};
        cell->textLabel().text = titles[ip.row];
        cell->setBackgroundView(std::make_shared<DRUISAlertPlatterView>(
            Rect{}, DRUISRectCornerAllCorners, WUColor::rgb(51, 51, 53)));
        return cell;
    }
};

class DayBars : public VGUIChartDataSource {
public:
    int numberOfSeriesInChart(VGUIChartView&) override { return 1; }
    std::shared_ptr<VGUIChartBarSeries> chartSeriesAtIndex(VGUIChartView&, int) override {
        return series;
    }
    int chartNumberOfDataPointsForSeriesAtIndex(VGUIChartView&, int) override { return 48; }
    VGUIChartPointNumeric chartDataPointAtIndex(VGUIChartView& c, int i, int) override {
        VGUIChartPointNumeric p;
        p.setXValue(platform::Date(c.startDate().secondsSinceReference() + i * 1800));
        // Slots 14 to 40, 07:00 to 20:00, get bars and the other 21 stay zero. The heights look
        // irregular but are the same in each run: slot 14 gives 518 % 180 = 158, slot 40 gives
        // 1480 % 180 = 40. The remainder stays under 180 and so below the top of 200.
        p.setYValue(i >= 14 && i <= 40 ? (i * 37) % 180 : 0);
        return p;
    }
    std::optional<double> defaultOverrideMaxYValueInChart(VGUIChartView&) override { return 200; }
    std::shared_ptr<VGUIChartBarSeries> series = std::make_shared<VGUIChartBarSeries>();
};

class GoldenScreensTest : public testsupport::SampleAppFixture {
protected:
    void SetUp() override {
        SampleAppFixture::SetUp();
        // Zone and locale are fixed because they shape the pictures: one decides where midnight
        // lies, the other how the hour labels read.
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("America/New_York"));
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
    // A black screen holding only `content`, rendered and held against its golden.
    void expectScreen(const std::string& name, int variant,
                      const std::function<std::shared_ptr<WUView>(Rect)>& content) {
        SCOPED_TRACE(name);
        // The launch comes before anything is built, since the bounds passed to content are those
        // of the screen it sets up. That is why callers hand over a function and not a finished
        // view.
        launch(variant);
        auto cover = std::make_shared<WUView>(screen().bounds());
        cover->setBackgroundColor(WUColor::black());
        cover->addSubview(content(cover->bounds()));
        screen().addSubview(cover);
        const std::string path = ::testing::TempDir() + "/" + name + ".png";
        ASSERT_TRUE(driver->renderPNG(path));
        auto image = WUImage::fromPNG(path, 2);
        ASSERT_TRUE(image);
        EXPECT_TRUE(testsupport::matchesGolden(*image, name));
    }
};

} // namespace

TEST_F(GoldenScreensTest, WidgetsDrawAsTheirGoldensOnBothScreens) {
    auto page = std::make_shared<RingsPage>();
    auto rows = std::make_shared<ThreeRows>();
    auto bars = std::make_shared<DayBars>();
    for (int variant : {0, 1}) {
        const std::string v = "-" + std::to_string(variant);
        expectScreen("toolkit-tiled-page" + v, variant, [&](Rect b) {
            auto tiled = std::make_shared<ZUICTiledLayoutView>(b);
            tiled->dataSource = page;
            tiled->setDelegate(page);
            tiled->layoutIfNeeded();
            // The window then runs from 2/3 to 5/3 of the height: the last third of the rings
            // page, and below it two rows of about a third each.
            tiled->setContentOffset({0, b.size.height * 2 / 3}); // the rings and two rows
            return tiled;
        });
        expectScreen("toolkit-table" + v, variant, [&](Rect b) {
            // Each screen gets a new controller, and the assignment to the outer variable keeps it
            // alive after the function returns, as only its view is handed back.
            rows = std::make_shared<ThreeRows>();
            rows->view()->setFrame(b);
            rows->tableView()->rowHeight = 50;
            return rows->view();
        });
        expectScreen("toolkit-platter" + v, variant, [&](Rect b) {
            return std::make_shared<DRUISAlertPlatterView>(
                makeRect(6, 20, b.size.width - 12, b.size.height - 40), 12,
                WUColor::rgb(38, 38, 38));
        });
        expectScreen("fitness-rings" + v, variant, [&](Rect b) {
            auto rings = VTRingsView::ringsViewConfiguredForThreeRingsOnWatch();
            rings->setFrame(b);
            rings->setActiveEnergyPercentage(0.25, false);
            rings->setBriskPercentage(1.0, false);
            rings->setMovingHoursPercentage(1.3, false);
            return rings;
        });
        expectScreen("fitness-bar-chart" + v, variant, [&](Rect b) {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(status));
            cal->clear();
            // Month 0 is January. With the other fields cleared this is local midnight, and 86399
            // seconds later is the day's last second.
            cal->set(2010, 0, 12);
            const auto start = platform::Date::fromUnix(cal->getTime(status) / 1000.0);
            auto chart = std::make_shared<VGUIChartView>(
                start, platform::Date(start.secondsSinceReference() + 86399));
            chart->setFrame(makeRect(4, 40, b.size.width - 8, 60));
            const auto& energy = VGUIMetricColors::energyColors();
            bars->series->setBarWidth(variant == 1 ? 2 : 1.5);
            // Half the width as radius rounds the bar ends fully: 1 for a width of 2, 0.75 for
            // 1.5. The series is shared by both passes, so width and radius are set anew each
            // time.
            bars->series->roundedCornerRadius = bars->series->barWidth() / 2;
            bars->series->setFadeZeroBars(true);
            bars->series->fadedBarColor = energy.adjustmentButtonBackgroundColor;
            bars->series->barGradient = VGUIMetricColors::newGradientForStartColor(
                energy.gradientDarkColor, energy.gradientLightColor);
            auto background = std::make_shared<VGUIChartDashedBackgroundView>();
            background->numLines = 5;
            background->direction = 1;
            background->lineInsets = {0, 0, 2, 0};
            chart->setBackgroundView(background);
            auto axis = std::make_shared<VGUIChartTimeAxisDescriptor>();
            axis->labelFont = vu_fontWithStraightSidedNumbers(WUFont::systemFontOfSize(9));
            axis->unhighlightedLabelColor = WUColor::rgb(170, 170, 170);
            axis->axisDescriptorPadding = variant == 1 ? 2 : 1.5;
            chart->setXAxisDescriptor(axis);
            chart->yAxisEdgeInset = variant == 1 ? 6 : 8;
            chart->dataSource = bars;
            // Reloading comes last, when the source and the series' settings are in place for it
            // to read.
            chart->reloadData();
            return chart;
        });
    }
}
