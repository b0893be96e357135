/*
 * Declares a page controller that is both data source and delegate of a tiled view with two
 * sections, and that also observes the model and the wheelchair cache. The layout view asks for
 * counts, sizes, insets and tiles one section or index path at a time. Between those calls the
 * page keeps the last summary, the workouts, the chart statistics and the energy, minute and hour
 * figures as fields. Many of them have an empty state for data that has not come in yet.
 */
#pragma once

#include "activity/app/RGDetailChartView.h"
#include "platform/health/VGUIModel.h"
#include "platform/health/VGUIWorkoutDataProvider.h"
#include "platform/health/VTActivitySummary.h"
#include "platform/health/VTWheelchairUseCharacteristicCache.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/WUViewController.h"
#include "platform/ui/ZUICActionController.h"
#include "platform/ui/toolkit/ZUICTiledLayoutView.h"

#include <climits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ringdial {

// A summary as the app hands it around: the same object given twice is the same summary.
using RGSummary = std::shared_ptr<const VTActivitySummary>;

// The wearer's own page: the three rings filling the screen, then a third of a screen each
// for the rings' details and day charts, the steps, distance and flights, and the day's
// workouts. Tiles are addressed by one index: 0 the rings, n the row n - 1 of section 1.
class RGActivityTiledViewController : public platform::ui::WUViewController,
                                      public platform::ui::ZUICTiledLayoutViewDataSource,
                                      public platform::ui::ZUICTiledLayoutViewDelegate,
                                      public platform::ui::ZUICActionControllerDelegate,
                                      public VGUIModelObserver,
                                      public VTWheelchairUseCharacteristicCacheObserver {
public:
    // Nothing reported yet.
    static constexpr int kNoReportedPage = 2147483647;
    // Tile index -> aggregate-statistics key; other indexes are not reported.
    static const std::map<int, std::string>& pageViewAnalyticsKeys();

    // The constructor is private, so outside code gets a page only from here, already held by a
    // shared pointer. Work that needs shared ownership, such as taking a weak pointer to the page,
    // can't be done inside the constructor itself.
    static std::shared_ptr<RGActivityTiledViewController>
    create(std::shared_ptr<VGUIModel> model, std::shared_ptr<VGUIWorkoutDataProvider> workouts,
           std::shared_ptr<VTWheelchairUseCharacteristicCache> cache);
    ~RGActivityTiledViewController() override;
    std::string className() const override { return "RGActivityTiledViewController"; }

    void updateActivitySummary(const RGSummary& summary, bool animated);
    void startQueries();
    // The index runs across both sections: 3 means section 1, row 2.
    void scrollToIndex(int index, bool animated);
    // Returns a reference to the page's own pointer; copy it to keep the view longer than the
    // page.
    const std::shared_ptr<platform::ui::ZUICTiledLayoutView>& layoutView();
    std::string statusBarTitle() const;

    bool canProvideActionController() const override;
    std::shared_ptr<platform::ui::ZUICActionController> actionController() override;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    int numberOfSectionsInTiledLayoutView(platform::ui::ZUICTiledLayoutView&) override { return 2; }
    // Both sections ask through this one call, so the answer depends on the section. Section 0 has
    // room for one tile only, because index 1 already means row 0 of section 1.
    int tiledLayoutViewNumberOfTilesInSection(platform::ui::ZUICTiledLayoutView&,
                                              int section) override;
    std::shared_ptr<platform::ui::ZUICTileView>
    tiledLayoutViewTileAtIndexPath(platform::ui::ZUICTiledLayoutView&,
                                   platform::ui::JXIndexPath indexPath) override;
    platform::ui::Size tiledLayoutViewSizeForTilesInSection(platform::ui::ZUICTiledLayoutView&,
                                                            int section) override;
    platform::ui::WUEdgeInsets
    tiledLayoutViewInsetsForTilesInSection(platform::ui::ZUICTiledLayoutView&,
                                           int section) override;
    // The target comes as a pointer, so the override can change where the scroll comes to rest,
    // not just read it.
    void scrollViewWillEndDragging(platform::ui::WUScrollView&, platform::ui::Point velocity,
                                   platform::ui::Point* target) override;
    void wheelchairUseCharacteristicCache(VTWheelchairUseCharacteristicCache&,
                                          bool wheelchairUsageDidChange) override;

    // What the page holds, for looking at.
    const RGSummary& lastActivitySummary() const { return lastSummary_; }
    // An empty optional means no list is held; an empty vector inside it means a list with no
    // workouts. Test the optional before reading the list.
    const std::optional<std::vector<VTWorkout>>& workoutsForToday() const { return workouts_; }
    bool isWheelchairUser() const { return wheelchairUser_; }
    platform::ui::Size tileSize() const { return tileSize_; }
    int lastReportedPage() const { return lastReportedPage_; }
    // This is a reference to the field, so it shows later changes and ends with the page.
    const std::optional<platform::Dictionary>& latestWeeklySummaryInfo() const {
        return latestWeeklySummary_;
    }
    double currentEnergyInUserUnit() const { return currentEnergy_; }
    double goalEnergyInUserUnit() const { return goalEnergy_; }
    // The chart pointers start out null, so a caller has to test them before use.
    const std::shared_ptr<RGDetailChartView>& moveChartView() const { return moveChart_; }
    const std::shared_ptr<RGDetailChartView>& exerciseChartView() const { return exerciseChart_; }
    const std::shared_ptr<RGDetailChartView>& standChartView() const { return standChart_; }
    // The first row of section 1 that shows a workout.
    int firstWorkoutRow() const;
    // Runs the unit-preference change as its notification does.
    void _unitPreferencesDidChange();
    void _updateWheelchairStatus();

private:
    RGActivityTiledViewController(std::shared_ptr<VGUIModel> model,
                                  std::shared_ptr<VGUIWorkoutDataProvider> workouts,
                                  std::shared_ptr<VTWheelchairUseCharacteristicCache> cache);
    void observe();
    void stopQueries();
    void setIsWheelchairUser(bool wheelchairUser);
    void updateWorkouts();
    void updateEnergy();
    void reloadDataForTile(int index);
    void reportPageViewForPage(int page);
    void receiveActivityCache(const VTActivityCache& cache, RGChartStatistics move,
                              RGChartStatistics exercise, RGChartStatistics stand);
    void viewWeeklySummary();
    void changeGoal();
    std::shared_ptr<platform::ui::ZUICTileView> ringDetailTile(platform::ui::JXIndexPath path,
                                                               int ringType);
    std::shared_ptr<platform::ui::ZUICTileView> chartTile(platform::ui::JXIndexPath path, int row);
    std::shared_ptr<platform::ui::ZUICTileView> sectionOneTile(platform::ui::JXIndexPath path);

    std::shared_ptr<VGUIModel> model_;
    std::shared_ptr<VGUIWorkoutDataProvider> workoutProvider_;
    std::shared_ptr<VTWheelchairUseCharacteristicCache> wheelchairCache_;
    // Empty while no token is held, so no token value has to be set aside to mean none.
    std::optional<VGUIClientToken> cacheQueryToken_;
    // Shared pointers to const data: the page and a chart can hold the same statistics without
    // copying the points, and neither can alter them through these pointers.
    RGChartStatistics moveStatistics_, exerciseStatistics_, standStatistics_;
    std::optional<platform::Dictionary> latestWeeklySummary_;
    // Null until a summary is stored.
    RGSummary lastSummary_;
    // Optional, so that a missing day is not mistaken for day 0.
    std::optional<int64_t> summaryDay_;
    std::optional<std::vector<VTWorkout>> workouts_;
    double lastEnergyPercentage_ = 0, lastBriskPercentage_ = 0, lastActiveHoursPercentage_ = 0;
    // The goals start at 0, so dividing by one before it is set gives infinity or NaN, not a
    // percentage.
    double currentEnergy_ = 0, goalEnergy_ = 0;
    double currentMinutes_ = 0, goalMinutes_ = 0;
    double activeHours_ = 0, goalHours_ = 0;
    bool wheelchairUser_ = false;
    platform::ui::Size tileSize_;
    // It can't start at 0: that is the index of the rings, which would then look as if they had
    // been reported already.
    int lastReportedPage_ = kNoReportedPage;
    bool updateValuesAnimated_ = true;
    std::shared_ptr<platform::ui::ZUICTiledLayoutView> layoutView_;
    std::shared_ptr<RGDetailChartView> moveChart_, exerciseChart_, standChart_;
    platform::notify::NotificationCenter::Token foregroundObserver_ = 0;
    // Starts at -1, unlike the observer token above, which starts at 0; a test for an unset token
    // has to use the right one.
    int unitToken_ = -1;
};

} // namespace ringdial
