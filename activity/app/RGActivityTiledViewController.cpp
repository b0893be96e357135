/*
 * Runs the activity page: a first section with one tile of three rings filling the view, and below
 * it a column of smaller tiles for ring details, charts, counts and workouts. A new summary is
 * unpacked into number fields and the layout reloaded; the layout then asks for tiles, which are
 * filled from those fields. Chart data and workouts arrive through handlers of their own, which
 * move to the main queue before they touch the page. The page has to be made through create,
 * because its observers need a shared pointer to it.
 */
#include "activity/app/RGActivityTiledViewController.h"

#include "activity/app/QGVAdjustAcceptViewController.h"
#include "activity/app/RGActivityRingDetailsView.h"
#include "activity/app/RGDetailActiveHoursChartView.h"
#include "activity/app/RGDistanceView.h"
#include "activity/app/RGFlightsClimbedView.h"
#include "activity/app/RGLocalizedString.h"
#include "activity/app/RGRingdialLog.h"
#include "activity/app/RGStepView.h"
#include "activity/app/RGThreeRingView.h"
#include "activity/app/RGWeeklySummaryViewController.h"
#include "activity/app/RGWorkoutView.h"
#include "platform/app/WUApplication.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/health/VGUISharedApplication.h"
#include "platform/health/VGUIUnitManager.h"
#include "platform/health/WMPedometer.h"
#include "platform/notify/Notify.h"
#include "platform/stats/TYClient.h"
#include "platform/ui/WUImageView.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/ZUICActionItem.h"
#include "platform/ui/ZUICResources.h"
#include "platform/ui/fitness/VGUIImages.h"
#include "platform/ui/fitness/VGUIMetricColors.h"

#include <cmath>

namespace ringdial {

using namespace platform::ui;
using platform::dispatch::MainQueue;

namespace {

// Section-1 rows before the distance, flights and workout rows.
enum Row {
    // The first three rows equal the ring types 0 to 2, and sectionOneTile passes the row on as
    // the ring type. Moving one of them would show the wrong ring.
    kMoveDetailRow = 0,
    kExerciseDetailRow = 1,
    kStandDetailRow = 2,
    kMoveChartRow = 3,
    kExerciseChartRow = 4,
    kStandChartRow = 5,
    kStepsRow = 6,
    // This row and the next are not fixed. A wheelchair user has neither, and flights also needs
    // floor counting; firstWorkoutRow tells where the workouts take over.
    kDistanceRow = 7,
    kFlightsRow = 8,
};
constexpr int kRingsSection = 0;
constexpr int kTilesSection = 1;
constexpr WUEdgeInsets kTileInsets{2, 1, 2, 1};
// The rounded backing of every section-1 tile: white 29/255.
constexpr double kTileBackgroundWhite = 0.11372549;
// Marks the backing view, so that it can be found again when its tile is reused.
constexpr const char* kTileBackgroundId = "RGTileBackground";

void setTileBackground(ZUICTileView& tile, Size size) {
    for (const auto& v : tile.subviews())
        if (v->accessibilityIdentifier == kTileBackgroundId) {
            // Tiles come back here again and again, so the old backing goes first or they would
            // pile up. The loop has to end right after the removal, which changes the list it is
            // walking.
            v->removeFromSuperview();
            break;
        }
    auto background = std::make_shared<WUImageView>(VGUIGenerateRoundedCornerImage(
        WUColor{kTileBackgroundWhite, kTileBackgroundWhite, kTileBackgroundWhite, 1}, size));
    background->accessibilityIdentifier = kTileBackgroundId;
    background->setFrame(tile.bounds());
    background->autoresizingMask =
        WUViewAutoresizingFlexibleWidth | WUViewAutoresizingFlexibleHeight;
    // Goes beneath the tile's first subview, so that it lies behind all of the content.
    tile.insertSubviewBelow(background,
                            tile.subviews().empty() ? nullptr : tile.subviews().front().get());
}

VTUnit userEnergyUnit() {
    auto units = VGUISharedApplication().unitManager();
    // Kilocalories are the fallback when there is no unit manager.
    return units ? units->userActiveEnergyBurnedUnit() : VTUnit::kilocalorieUnit();
}

} // namespace

// Keys by page number: 0 is the rings tile and page n above it is row n - 1 of the second section,
// so page 4 is the move chart in row 3. Several pages share a key and are counted together. Pages
// above 10 have none and are not counted.
const std::map<int, std::string>& RGActivityTiledViewController::pageViewAnalyticsKeys() {
    static const std::map<int, std::string> keys = [] {
        std::map<int, std::string> k;
        k[0] = "com.velbin.Ringdial.viewed.rings";
        for (int i : {1, 2, 3})
            k[i] = "com.velbin.Ringdial.viewed.rings.details";
        for (int i : {4, 5, 6})
            k[i] = "com.velbin.Ringdial.viewed.graph";
        for (int i : {7, 8, 9})
            k[i] = "com.velbin.Ringdial.viewed.data";
        k[10] = "com.velbin.Ringdial.viewed.workouts";
        return k;
    }();
    return keys;
}

RGActivityTiledViewController::RGActivityTiledViewController(
    std::shared_ptr<VGUIModel> model, std::shared_ptr<VGUIWorkoutDataProvider> workouts,
    std::shared_ptr<VTWheelchairUseCharacteristicCache> cache)
    : model_(std::move(model)), workoutProvider_(std::move(workouts)),
      wheelchairCache_(std::move(cache)) {}

std::shared_ptr<RGActivityTiledViewController>
RGActivityTiledViewController::create(std::shared_ptr<VGUIModel> model,
                                      std::shared_ptr<VGUIWorkoutDataProvider> workouts,
                                      std::shared_ptr<VTWheelchairUseCharacteristicCache> cache) {
    std::shared_ptr<RGActivityTiledViewController> page(
        new RGActivityTiledViewController(std::move(model), std::move(workouts), std::move(cache)));
    // Cannot move into the constructor: observe calls shared_from_this, which works only once a
    // shared pointer owns the page.
    page->observe();
    return page;
}

void RGActivityTiledViewController::observe() {
    auto self = std::static_pointer_cast<RGActivityTiledViewController>(shared_from_this());
    // The handlers hold the page weakly, so a registration does not keep it alive and a call that
    // comes after its end does nothing.
    std::weak_ptr<RGActivityTiledViewController> weak = self;
    if (workoutProvider_)
        workoutProvider_->addUpdateHandler([weak] {
            // The page and its views are touched on the main queue only, whatever queue the
            // provider calls on.
            MainQueue::shared()->async([weak] {
                if (auto page = weak.lock())
                    page->updateWorkouts();
            });
        });
    if (model_)
        model_->addObserver(std::shared_ptr<VGUIModelObserver>(self, this));
    if (wheelchairCache_)
        wheelchairCache_->addObserver(
            std::shared_ptr<VTWheelchairUseCharacteristicCacheObserver>(self, this));
    notify_register_dispatch(kVGUIFitnessUnitPreferencesDidChangeNotification, &unitToken_,
                             MainQueue::shared(), [weak](int) {
                                 if (auto page = weak.lock())
                                     page->_unitPreferencesDidChange();
                             });
    // Reads the wheelchair status again whenever the app returns to the foreground.
    foregroundObserver_ = platform::notify::NotificationCenter::defaultCenter().addObserver(
        platform::app::WUApplicationWillEnterForegroundNotification,
        [weak](const platform::Dictionary&) {
            if (auto page = weak.lock())
                page->_updateWheelchairStatus();
        });
}

RGActivityTiledViewController::~RGActivityTiledViewController() {
    // The page's weak pointers have already expired at this point, so nothing called from here may
    // use shared_from_this. stopQueries needs only the token and the model.
    stopQueries();
    if (model_)
        model_->removeObserver(nullptr); // drops the expired entry this page left
    platform::notify::NotificationCenter::defaultCenter().removeObserver(foregroundObserver_);
    // A negative token means that there is no registration to cancel.
    if (unitToken_ >= 0)
        notify_cancel(unitToken_);
    if (wheelchairCache_)
        wheelchairCache_->removeObserver(nullptr);
}

const std::shared_ptr<ZUICTiledLayoutView>& RGActivityTiledViewController::layoutView() {
    // Loads the view on demand, so that a summary or a reload that arrives before the page has
    // been shown has a layout to go to.
    if (!layoutView_)
        loadView();
    return layoutView_;
}

std::string RGActivityTiledViewController::statusBarTitle() const {
    return RGLocalizedString("Activity", "Activity");
}

void RGActivityTiledViewController::loadView() {
    // A second call must not replace the tiled view, which may already hold tiles and a scroll
    // position.
    if (layoutView_)
        return;
    auto root = std::make_shared<WUView>(WUScreen::bounds());
    Rect statusBar, remaining;
    // With no application object the height is 0 and the tiles get the whole screen.
    const double statusBarHeight =
        platform::app::WUApplication::sharedApplication()
            ? platform::app::WUApplication::sharedApplication()->statusBarFrame().size.height
            : 0;
    // Cuts the status bar off the top; the tiled view takes what remains.
    GXRectDivide(root->bounds(), &statusBar, &remaining, statusBarHeight, RectEdge::MinY);
    layoutView_ = std::make_shared<ZUICTiledLayoutView>(remaining);
    layoutView_->autoresizingMask =
        WUViewAutoresizingFlexibleWidth | WUViewAutoresizingFlexibleHeight;
    auto self = std::static_pointer_cast<RGActivityTiledViewController>(shared_from_this());
    layoutView_->dataSource = std::shared_ptr<ZUICTiledLayoutViewDataSource>(self, this);
    layoutView_->setDelegate(std::shared_ptr<ZUICTiledLayoutViewDelegate>(self, this));
    // Three tiles of the second section fill the view. The height is rounded to the pixel grid: a
    // remaining height of 170 gives 56.67, which becomes 56.5 at scale 2. This has to be set
    // before the layout asks for sizes, and scrollToIndex counts with it too.
    tileSize_ = {remaining.size.width,
                 WURoundToViewScale(remaining.size.height / 3, WUScreen::scale())};
    root->addSubview(layoutView_);
    setView(root);
}

void RGActivityTiledViewController::viewWillAppear(bool animated) {
    WUViewController::viewWillAppear(animated);
    // May run at each appearance, since startQueries returns at once while a query is held.
    startQueries();
    _updateWheelchairStatus();
}

void RGActivityTiledViewController::viewDidDisappear(bool animated) {
    WUViewController::viewDidDisappear(animated);
    // Forgets the last page, so that the same page is counted again when the wearer comes back to
    // it.
    lastReportedPage_ = kNoReportedPage;
}

// The number of rows before the workouts: 7 for a wheelchair user, who has no distance or flights
// row, otherwise 9 with floor counting and 8 without. The row count and the choice of tile both
// rely on it, so they agree on where workouts begin.
int RGActivityTiledViewController::firstWorkoutRow() const {
    if (wheelchairUser_)
        return kDistanceRow;
    return WMPedometer::isFloorCountingAvailable() ? kFlightsRow + 1 : kFlightsRow;
}

int RGActivityTiledViewController::tiledLayoutViewNumberOfTilesInSection(ZUICTiledLayoutView&,
                                                                         int section) {
    if (section == kRingsSection)
        return 1;
    // Two workouts on a device that counts floors make 9 + 2 = 11 rows. Until workouts have been
    // fetched only the rows before them exist.
    return firstWorkoutRow() + int(workouts_ ? workouts_->size() : 0);
}

Size RGActivityTiledViewController::tiledLayoutViewSizeForTilesInSection(ZUICTiledLayoutView& v,
                                                                         int section) {
    // The rings tile is as large as the tiled view itself, which is why scrollToIndex starts the
    // second section one view height down.
    return section == kRingsSection ? v.frame().size : tileSize_;
}

WUEdgeInsets
RGActivityTiledViewController::tiledLayoutViewInsetsForTilesInSection(ZUICTiledLayoutView&,
                                                                      int section) {
    return section == kRingsSection ? WUEdgeInsets{} : kTileInsets;
}

std::shared_ptr<ZUICTileView>
RGActivityTiledViewController::tiledLayoutViewTileAtIndexPath(ZUICTiledLayoutView& view,
                                                              JXIndexPath path) {
    if (path.section == kRingsSection) {
        auto rings = view.dequeueTileOfClass<RGThreeRingView>(path);
        RGLog().debug("Setting rings to percentages: %.5f, %.5f, %.5f, Animated: %@",
                      lastEnergyPercentage_, lastBriskPercentage_, lastActiveHoursPercentage_,
                      updateValuesAnimated_ ? "YES" : "NO");
        // The fields hold the numbers of the latest summary, so a reload for any other reason
        // draws the same rings again.
        rings->setPercentages(lastEnergyPercentage_, lastBriskPercentage_,
                              lastActiveHoursPercentage_, updateValuesAnimated_);
        return rings;
    }
    auto tile = sectionOneTile(path);
    // Every tile of the second section gets its backing here, after its content has been set up,
    // because a ring set-up removes the tile's subviews and would take the backing with it.
    if (tile)
        setTileBackground(*tile, tileSize_);
    return tile;
}

// The ring type picks the row of the table below and has to be 0, 1 or 2. The set-up comes first,
// since a reading can only be drawn into a tile that has a type.
std::shared_ptr<ZUICTileView> RGActivityTiledViewController::ringDetailTile(JXIndexPath path,
                                                                            int ringType) {
    auto tile = layoutView_->dequeueTileOfClass<RGActivityRingDetailsView>(path);
    tile->setupForRingType(ringType);
    const double values[3][3] = {{currentEnergy_, goalEnergy_, lastEnergyPercentage_},
                                 {currentMinutes_, goalMinutes_, lastBriskPercentage_},
                                 {activeHours_, goalHours_, lastActiveHoursPercentage_}};
    if (ringType == 2)
        tile->setWheelchairUser(wheelchairUser_);
    // A negative fraction becomes 0, and so does a NaN, as its comparison with 0 is false.
    const double fraction = values[ringType][2] > 0 ? values[ringType][2] : 0;
    tile->setValue(values[ringType][0], values[ringType][1], fraction, updateValuesAnimated_);
    return tile;
}

std::shared_ptr<ZUICTileView> RGActivityTiledViewController::chartTile(JXIndexPath path, int row) {
    // Builds one of the two bar charts. The maximum is the default top of the scale, 200 in the
    // wearer's energy unit for move and 30 minutes for exercise.
    const auto makeChart = [](const VGUIMetricColors& colors, float maximum, VTUnit unit,
                              bool accumulate) {
        auto tile = std::make_shared<RGDetailChartView>();
        const auto& chart = tile->chart();
        chart->setBarGradientStartColor(colors.gradientDarkColor, colors.gradientLightColor);
        chart->setFadedBarColor(colors.adjustmentButtonBackgroundColor);
        chart->setDefaultMinimumYValue(0);
        chart->setDefaultMaximumYValue(maximum);
        chart->setChartUnit(std::move(unit));
        chart->setAccumulateFracationalValues(accumulate);
        return tile;
    };
    // Each chart tile is made when its row is first asked for and then kept in a member, so
    // scrolling away and back does not build it again.
    if (row == kMoveChartRow && !moveChart_)
        moveChart_ = makeChart(VGUIMetricColors::energyColors(), 200, userEnergyUnit(), false);
    if (row == kExerciseChartRow && !exerciseChart_)
        exerciseChart_ = makeChart(VGUIMetricColors::briskColors(), 30, VTUnit::minuteUnit(), true);
    // Unlike the other two, this chart is taken from the layout's reuse pool, but only once;
    // afterwards the member is returned.
    if (row == kStandChartRow && !standChart_)
        standChart_ = layoutView_->dequeueTileOfClass<RGDetailActiveHoursChartView>(path);
    const auto& chart = row == kMoveChartRow       ? moveChart_
                        : row == kExerciseChartRow ? exerciseChart_
                                                   : standChart_;
    // Each query result stores new statistics objects, so a chart whose object is still the stored
    // one has nothing new to draw. Reloads caused by a summary or a workout thus leave the charts
    // as they are.
    const auto& stats = row == kMoveChartRow       ? moveStatistics_
                        : row == kExerciseChartRow ? exerciseStatistics_
                                                   : standStatistics_;
    // Redrawing a chart is dear: only a new statistics object is handed over.
    if (chart->chart()->graphData() != stats)
        chart->updateGraphData(stats);
    return chart;
}

std::shared_ptr<ZUICTileView> RGActivityTiledViewController::sectionOneTile(JXIndexPath path) {
    const int row = path.row;
    switch (row) {
    case kMoveDetailRow:
    case kExerciseDetailRow:
    case kStandDetailRow:
        return ringDetailTile(path, row);
    case kMoveChartRow:
    case kExerciseChartRow:
    case kStandChartRow:
        return chartTile(path, row);
    case kStepsRow: {
        auto steps = layoutView_->dequeueTileOfClass<RGStepView>(path);
        // Before the first summary the numbers are read from an empty one, so the tile needs no
        // case of its own for missing data. The distance and flights rows do the same.
        const VTActivitySummary none;
        const VTActivitySummary& s = lastSummary_ ? *lastSummary_ : none;
        steps->setSteps(int64_t(s.stepCount().doubleValueForUnit(VTUnit::countUnit())));
        steps->setPushCount(int64_t(s._pushCount().doubleValueForUnit(VTUnit::countUnit())));
        steps->setWheelchairUser(wheelchairUser_);
        return steps;
    }
    default:
        break;
    }
    const int first = firstWorkoutRow();
    // Reached only by rows 7 and 8 of someone who does not use a wheelchair. For a wheelchair user
    // the first workout row is 7, so row 7 goes on to the workouts below.
    if (row < first) {
        const VTActivitySummary none;
        const VTActivitySummary& s = lastSummary_ ? *lastSummary_ : none;
        if (row == kDistanceRow) {
            auto distance = layoutView_->dequeueTileOfClass<RGDistanceView>(path);
            distance->setDistance(s.distanceWalkingRunning());
            return distance;
        }
        auto flights = layoutView_->dequeueTileOfClass<RGFlightsClimbedView>(path);
        flights->setFlightsClimbed(s._flightsClimbed());
        return flights;
    }
    auto workout = layoutView_->dequeueTileOfClass<RGWorkoutView>(path);
    workout->setFormattingManager(VGUISharedApplication().formattingManager());
    // With the first workout in row 9, row 10 shows workout 1. The list may have been dropped for
    // a new day since the rows were counted, so the index is checked and the tile is returned
    // without a new workout if it does not fit.
    if (workouts_ && size_t(row - first) < workouts_->size())
        workout->setWorkout((*workouts_)[size_t(row - first)]);
    return workout;
}

// Needs a summary: it reads lastSummary_ without a check, so callers make sure that there is one.
// It stands apart from the other numbers because a change of unit has to convert energy again.
// Value and goal are both rounded down to whole units.
void RGActivityTiledViewController::updateEnergy() {
    const VTUnit unit = userEnergyUnit();
    currentEnergy_ = std::floor(lastSummary_->activeEnergyBurned().doubleValueForUnit(unit));
    goalEnergy_ = std::floor(lastSummary_->activeEnergyBurnedGoal().doubleValueForUnit(unit));
}

void RGActivityTiledViewController::updateActivitySummary(const RGSummary& summary, bool animated) {
    if (!summary)
        return;
    updateValuesAnimated_ = animated;
    // Read before lastSummary_ is replaced below, or the old and the new day would compare equal.
    // With no summary stored the day counts as 0.
    const int64_t storedDay = lastSummary_ ? lastSummary_->_activitySummaryIndex() : 0;
    if (summary->_activitySummaryIndex() != storedDay) {
        // On a new day the workouts of the old one are dropped at once, and a fetch starts from
        // the beginning of the new day. The provider's update handler later brings them in through
        // updateWorkouts, which reads summaryDay_.
        summaryDay_ = summary->_activitySummaryIndex();
        workouts_.reset();
        if (workoutProvider_)
            workoutProvider_->startFetchingFromDate(VTStartOfDayForIndex(*summaryDay_));
    }
    if (summary != lastSummary_) {
        lastSummary_ = summary;
        lastEnergyPercentage_ = summary->_activeEnergyCompletionPercentage();
        // Has to follow the assignment to lastSummary_, from which it reads.
        updateEnergy();
        goalMinutes_ = summary->velbinExerciseTimeGoal().doubleValueForUnit(VTUnit::minuteUnit());
        currentMinutes_ = summary->velbinExerciseTime().doubleValueForUnit(VTUnit::minuteUnit());
        lastBriskPercentage_ = summary->_exerciseTimeCompletionPercentage();
        activeHours_ = summary->velbinStandHours().doubleValueForUnit(VTUnit::countUnit());
        goalHours_ = summary->velbinStandHoursGoal().doubleValueForUnit(VTUnit::countUnit());
        lastActiveHoursPercentage_ = summary->_standHoursCompletionPercentage();
        // Comes last, since the tiles are filled from the fields set above.
        layoutView()->reloadData();
    } else if (!animated) {
        // The same summary again redraws only when no animation is asked for; with animation there
        // is no change to animate and nothing happens.
        layoutView()->reloadData();
    }
}

void RGActivityTiledViewController::startQueries() {
    // The token marks a running query, so repeated calls do not start a second one.
    if (cacheQueryToken_ || !model_)
        return;
    RGLog().notice("Launching activity statistics cache query");
    std::weak_ptr<RGActivityTiledViewController> weak =
        std::static_pointer_cast<RGActivityTiledViewController>(shared_from_this());
    cacheQueryToken_ = model_->startCurrentActivityCacheWithChartsQueryWithHandler(
        [weak](const VTActivityCache& cache, const VGUIChartData& move,
               const VGUIChartData& exercise, const VGUIChartData& stand) {
            // The handler gets references, which may not outlive the call, so the data is copied
            // before the hop to the main queue. Shared pointers then carry it there without
            // another copy.
            auto c = std::make_shared<VTActivityCache>(cache);
            auto m = std::make_shared<const VGUIChartData>(move);
            auto e = std::make_shared<const VGUIChartData>(exercise);
            auto s = std::make_shared<const VGUIChartData>(stand);
            MainQueue::shared()->async([weak, c, m, e, s] {
                if (auto page = weak.lock())
                    page->receiveActivityCache(*c, m, e, s);
            });
        });
}

void RGActivityTiledViewController::receiveActivityCache(const VTActivityCache&,
                                                         RGChartStatistics move,
                                                         RGChartStatistics exercise,
                                                         RGChartStatistics stand) {
    RGLog().debug("Received current activity cache: %@ and graph samples.", "<VTActivityCache>");
    // Only the chart data is taken from the query; the numbers in the other tiles come from
    // updateActivitySummary.
    moveStatistics_ = std::move(move);
    exerciseStatistics_ = std::move(exercise);
    standStatistics_ = std::move(stand);
    // Page numbers, not rows: 4, 5 and 6 are the chart rows 3, 4 and 5.
    for (int tile : {4, 5, 6})
        reloadDataForTile(tile);
}

void RGActivityTiledViewController::stopQueries() {
    RGLog().notice("Stopping activity statistics cache query");
    if (cacheQueryToken_ && model_) {
        model_->stopCurrentActivityCacheWithGraphsQueryForClientToken(*cacheQueryToken_);
        // Clearing the token lets startQueries start a new query later.
        cacheQueryToken_.reset();
    }
}

void RGActivityTiledViewController::updateWorkouts() {
    // Until a summary has named the day there is none to ask workouts for.
    if (!workoutProvider_ || !summaryDay_)
        return;
    workouts_ = workoutProvider_->workoutsForDay(*summaryDay_);
    // The whole section is reloaded, because the number of rows changes with the number of
    // workouts.
    layoutView()->reloadDataInSection(kTilesSection);
}

void RGActivityTiledViewController::_updateWheelchairStatus() {
    if (wheelchairCache_)
        setIsWheelchairUser(wheelchairCache_->isWheelchairUser());
}

void RGActivityTiledViewController::wheelchairUseCharacteristicCache(
    VTWheelchairUseCharacteristicCache&, bool wheelchairUsageDidChange) {
    // The cache calls on its own queue.
    std::weak_ptr<RGActivityTiledViewController> weak =
        std::static_pointer_cast<RGActivityTiledViewController>(shared_from_this());
    MainQueue::shared()->async([weak, wheelchairUsageDidChange] {
        if (auto page = weak.lock())
            page->setIsWheelchairUser(wheelchairUsageDidChange);
    });
}

void RGActivityTiledViewController::setIsWheelchairUser(bool wheelchairUser) {
    // Without a change there is no reload. With one the whole section has to be redone, as the
    // distance and flights rows come or go, the workouts move and the stand title differs.
    if (wheelchairUser == wheelchairUser_)
        return;
    wheelchairUser_ = wheelchairUser;
    layoutView()->reloadDataInSection(kTilesSection);
}

void RGActivityTiledViewController::_unitPreferencesDidChange() {
    // updateEnergy cannot run without a summary, and the first summary converts with the new unit
    // anyway.
    if (lastSummary_)
        updateEnergy();
    // Tile 1 is the move detail, which shows energy. Tile 8 is the distance in row 7, a row that
    // for a wheelchair user holds a workout or does not exist.
    reloadDataForTile(1);
    if (!wheelchairUser_)
        reloadDataForTile(8);
}

// Takes a page number: 0 is the rings tile, and n above 0 is row n - 1 of the second section.
void RGActivityTiledViewController::reloadDataForTile(int index) {
    if (index == 0)
        layoutView()->reloadDataInSection(kRingsSection, {0});
    else
        layoutView()->reloadDataInSection(kTilesSection, {index - 1});
}

void RGActivityTiledViewController::scrollToIndex(int index, bool animated) {
    auto& view = *layoutView();
    // With a view 170 high and tiles of 56.5, index 3 lies at 170 + 2 * 56.5 = 283. The rectangle
    // is as high as the view, so making it visible brings that tile to the top and not merely into
    // sight.
    const double y = index == 0 ? 0 : view.frame().size.height + (index - 1) * tileSize_.height;
    view.scrollRectToVisible(
        makeRect(view.contentOffset().x, y, view.contentSize.width, view.bounds().size.height),
        animated);
}

// The target is both input and result: the point where scrolling would end is replaced by the one
// the layout adjusts it to, and the page is reported for the adjusted point.
void RGActivityTiledViewController::scrollViewWillEndDragging(WUScrollView&, Point, Point* target) {
    if (!target)
        return;
    *target = layoutView()->adjustTargetContentOffset(*target, 0);
    // Section plus row gives the page number: the rings are 0 + 0 = 0, the move chart is 1 + 3 =
    // 4.
    if (auto path = layoutView()->indexPathAtPoint(*target))
        reportPageViewForPage(path->section + path->row);
}

void RGActivityTiledViewController::reportPageViewForPage(int page) {
    // A drag that ends on the page last reported is not counted again.
    if (page == lastReportedPage_)
        return;
    lastReportedPage_ = page;
    const auto& keys = pageViewAnalyticsKeys();
    // A page without a key still becomes the last reported one, so going back from it to the page
    // before counts that page again.
    if (auto it = keys.find(page); it != keys.end())
        TYClientAddValueForScalarKey(it->second, 1);
}

bool RGActivityTiledViewController::canProvideActionController() const {
    auto* app = platform::app::WUApplication::sharedApplication();
    // With no application object the page counts as not being in demo mode.
    return !(app && app->isRunningInStoreDemoMode);
}

std::shared_ptr<ZUICActionController> RGActivityTiledViewController::actionController() {
    if (!canProvideActionController())
        return nullptr;
    // The menu's actions hold the page weakly, so an open menu does not keep it alive.
    std::weak_ptr<RGActivityTiledViewController> weak =
        std::static_pointer_cast<RGActivityTiledViewController>(shared_from_this());
    const std::string& bundle = RGMainBundlePath();
    auto summary = ZUICActionItem::actionItemWithImage(
        ZUICResources::imageNamed("calendar", bundle, true, true),
        RGLocalizedString("Weekly Summary", "Weekly Summary"), [weak] {
            if (auto page = weak.lock())
                page->viewWeeklySummary();
        });
    auto goal = ZUICActionItem::actionItemWithImage(
        ZUICResources::imageNamed("goal", bundle, true, true),
        RGLocalizedString("Change Move Goal", "Change Move Goal"), [weak] {
            if (auto page = weak.lock())
                page->changeGoal();
        });
    auto menu = std::make_shared<ZUICActionController>(
        std::vector<std::shared_ptr<ZUICActionItem>>{summary, goal});
    menu->delegate = this;
    // The weekly summary is asked for as the menu is built, to have it at hand if that item is
    // chosen. The answer may come after the menu is shown; until then latestWeeklySummary_ keeps
    // what it held.
    if (model_)
        model_->weeklySummaryInfoForDate(
            platform::Clock::wallNow(), [weak](const platform::Dictionary& info) {
                // Copied because the reference may not outlive the call, while the block on the
                // main queue runs later.
                auto copy = std::make_shared<platform::Dictionary>(info);
                MainQueue::shared()->async([weak, copy] {
                    if (auto page = weak.lock())
                        page->latestWeeklySummary_ = *copy;
                });
            });
    return menu;
}

void RGActivityTiledViewController::viewWeeklySummary() {
    // Shows whatever summary has arrived by the time the item is chosen; it does not wait for a
    // fetch that is still running.
    presentViewController(std::make_shared<RGWeeklySummaryViewController>(
                              latestWeeklySummary_, VGUISharedApplication().formattingManager()),
                          true);
}

void RGActivityTiledViewController::changeGoal() {
    if (!model_)
        return;
    // Held strongly, unlike in the other handlers: the page stays alive until the goal has been
    // fetched and the editor presented.
    auto self = std::static_pointer_cast<RGActivityTiledViewController>(shared_from_this());
    model_->weeklyGoalModel()->fetchMostRecentWeeklyGoalWithCompletion(
        [self](std::optional<VTQuantity> goal) {
            MainQueue::shared()->async([self, goal] {
                auto editor = std::make_shared<QGVAdjustAcceptViewController>(true);
                // The goal may be empty and is passed on as it is. It is set before the editor is
                // presented, so the editor opens with the goal already in place.
                editor->setWeeklyGoal(goal);
                self->presentViewController(editor, true);
            });
        });
}

} // namespace ringdial
