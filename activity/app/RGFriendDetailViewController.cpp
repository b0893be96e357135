/*
 * Presents one friend's activity for one day as a tiled page: the rings, then the day's tiles,
 * then the sharing tile. create builds the controller and registers it for friend list and unit
 * changes, both handled on the main queue. A friend change fetches the record and the day again,
 * derives the wheelchair flag and workout list from them and reloads the page; a unit change
 * reloads just the energy and distance tiles. The row count and dayTile read the same derived
 * state and must agree on how the flag shifts the rows.
 */
#include "activity/app/RGFriendDetailViewController.h"

#include "activity/app/RGActivityRingDetailsView.h"
#include "activity/app/RGDistanceView.h"
#include "activity/app/RGFriendSharingInfoView.h"
#include "activity/app/RGStepView.h"
#include "activity/app/RGThreeRingView.h"
#include "activity/app/RGWorkoutView.h"
#include "platform/app/WUApplication.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/health/RQClient.h"
#include "platform/health/VGUIActivityLevels.h"
#include "platform/health/VGUISharedApplication.h"
#include "platform/health/VGUIUnitManager.h"
#include "platform/notify/Notify.h"
#include "platform/ui/WUImageView.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/fitness/VGUIImages.h"

namespace ringdial {

using namespace platform::ui;
using platform::dispatch::MainQueue;

namespace {

enum Section { kRingsSection = 0, kDaySection = 1, kSharingSection = 2 };
// Rows 0 to 2 are also passed on as ring types, so their values cannot be reordered freely. Row 4
// is the distance only for those who do not use a wheelchair; otherwise it is the first workout.
enum DayRow { kMoveRow = 0, kExerciseRow = 1, kStandRow = 2, kStepsRow = 3, kDistanceRow = 4 };
constexpr WUEdgeInsets kDayTileInsets{2, 1, 2, 1};
constexpr double kTileBackgroundWhite = 0.11372549;
constexpr const char* kTileBackgroundId = "RGTileBackground";

void setTileBackground(ZUICTileView& tile, Size size) {
    // A dequeued tile may already carry a background, so the old one is found by its identifier
    // and removed, or they would pile up. Leaving the loop at once avoids walking a list that has
    // just changed.
    for (const auto& v : tile.subviews())
        if (v->accessibilityIdentifier == kTileBackgroundId) {
            v->removeFromSuperview();
            break;
        }
    auto background = std::make_shared<WUImageView>(VGUIGenerateRoundedCornerImage(
        WUColor{kTileBackgroundWhite, kTileBackgroundWhite, kTileBackgroundWhite, 1}, size));
    background->accessibilityIdentifier = kTileBackgroundId;
    background->setFrame(tile.bounds());
    background->autoresizingMask =
        WUViewAutoresizingFlexibleWidth | WUViewAutoresizingFlexibleHeight;
    // Goes below the first subview, and so behind all the tile's content.
    tile.insertSubviewBelow(background,
                            tile.subviews().empty() ? nullptr : tile.subviews().front().get());
}

VTUnit userEnergyUnit() {
    auto units = VGUISharedApplication().unitManager();
    // Falls back to kilocalories when there is no unit manager.
    return units ? units->userActiveEnergyBurnedUnit() : VTUnit::kilocalorieUnit();
}

double inUserEnergyUnit(double kilocalories) {
    return VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), kilocalories)
        .doubleValueForUnit(userEnergyUnit());
}

// Cut to a whole number; what is not one (NaN, out of range) counts as none.
int64_t wholeNumber(double value) {
    // NaN fails both comparisons, and the bounds lie just inside the 64-bit range of about
    // 9.22e18, so the cast is always defined. For example 1234.9 gives 1234.
    return value >= -9.2e18 && value <= 9.2e18 ? int64_t(value) : 0;
}

} // namespace

RGFriendDetailViewController::RGFriendDetailViewController(
    std::shared_ptr<RQFriendListSectionManager> manager, RQFriend friendRecord,
    RQFriendSnapshot snapshot, bool demo)
    : manager_(std::move(manager)), friend_(std::move(friendRecord)),
      snapshot_(std::move(snapshot)), demoModeEnabled_(demo) {
    deriveFromSnapshot();
    title = statusBarTitle();
}

std::shared_ptr<RGFriendDetailViewController>
RGFriendDetailViewController::create(std::shared_ptr<RQFriendListSectionManager> manager,
                                     RQFriend friendRecord, RQFriendSnapshot snapshot,
                                     bool isDemoModeEnabled) {
    std::shared_ptr<RGFriendDetailViewController> detail(new RGFriendDetailViewController(
        std::move(manager), std::move(friendRecord), std::move(snapshot), isDemoModeEnabled));
    // Registration needs shared_from_this, which works only once a shared_ptr owns the object, so
    // it cannot be done in the constructor.
    detail->observe();
    return detail;
}

void RGFriendDetailViewController::observe() {
    // Both callbacks hold the controller weakly, so being registered does not keep it alive.
    std::weak_ptr<RGFriendDetailViewController> weak =
        std::static_pointer_cast<RGFriendDetailViewController>(shared_from_this());
    // The sharing framework posts from its own queue; the reload belongs on the main one.
    friendsObserver_ = platform::notify::NotificationCenter::defaultCenter().addObserver(
        kRQFriendListChangedNotificationKey, [weak](const platform::Dictionary&) {
            MainQueue::shared()->async([weak] {
                if (auto detail = weak.lock())
                    detail->_friendDataUpdated();
            });
        });
    notify_register_dispatch(kVGUIFitnessUnitPreferencesDidChangeNotification, &unitToken_,
                             MainQueue::shared(), [weak](int) {
                                 if (auto detail = weak.lock())
                                     detail->_unitPreferencesDidChange();
                             });
}

RGFriendDetailViewController::~RGFriendDetailViewController() {
    platform::notify::NotificationCenter::defaultCenter().removeObserver(friendsObserver_);
    // A negative token stands for no registration, so there is nothing to cancel.
    if (unitToken_ >= 0)
        notify_cancel(unitToken_);
}

// Has to run after every change of friend_ or snapshot_, since the row count and the tiles rely on
// what it derives. A day without an entry in the friend's workouts gives an empty list.
void RGFriendDetailViewController::deriveFromSnapshot() {
    wheelchairUser_ = VGUIIsWheelchairUserForWheelchairUse(snapshot_.wheelchairUse);
    const auto day = friend_.friendWorkouts.find(snapshot_.snapshotIndex);
    workouts_ = day == friend_.friendWorkouts.end() ? std::vector<VTWorkout>{} : day->second;
}

void RGFriendDetailViewController::loadView() {
    // The page is built once; a second call would replace the tiled view and its state.
    if (layoutView_)
        return;
    auto root = std::make_shared<WUView>(WUScreen::bounds());
    Rect statusBar, remaining;
    const auto* app = platform::app::WUApplication::sharedApplication();
    // Without an application object the height is 0 and the tiles get the whole screen.
    const double statusBarHeight = app ? app->statusBarFrame().size.height : 0;
    GXRectDivide(root->bounds(), &statusBar, &remaining, statusBarHeight, RectEdge::MinY);
    layoutView_ = std::make_shared<ZUICTiledLayoutView>(remaining);
    layoutView_->autoresizingMask =
        WUViewAutoresizingFlexibleWidth | WUViewAutoresizingFlexibleHeight;
    auto self = std::static_pointer_cast<RGFriendDetailViewController>(shared_from_this());
    // These pointers share ownership with self but point at the interface part of this object,
    // which is what the tiled view calls.
    layoutView_->dataSource = std::shared_ptr<ZUICTiledLayoutViewDataSource>(self, this);
    layoutView_->setDelegate(std::shared_ptr<ZUICTiledLayoutViewDelegate>(self, this));
    // Three day tiles fill the page: 600 points below the status bar give tiles 200 high.
    tileSize_ = {remaining.size.width,
                 WURoundToViewScale(remaining.size.height / 3, WUScreen::scale())};
    root->addSubview(layoutView_);
    setView(root);
}

void RGFriendDetailViewController::viewDidAppear(bool animated) {
    WUViewController::viewDidAppear(animated);
    if (layoutView_)
        layoutView_->becomeFirstResponder();
}

int RGFriendDetailViewController::tiledLayoutViewNumberOfTilesInSection(ZUICTiledLayoutView&,
                                                                        int section) {
    if (section != kDaySection)
        return 1;
    // Five fixed rows, less the distance row for wheelchair users, plus one per workout: with two
    // workouts that is 7 rows, or 6 for a wheelchair user.
    return 5 - (wheelchairUser_ ? 1 : 0) + int(workouts_.size());
}

Size RGFriendDetailViewController::tiledLayoutViewSizeForTilesInSection(ZUICTiledLayoutView& view,
                                                                        int section) {
    if (section == kRingsSection)
        return view.frame().size;
    if (section == kSharingSection)
        return RGFriendSharingInfoView::sizeThatFitsWithFriend(friend_, view.frame().size);
    return tileSize_;
}

WUEdgeInsets
RGFriendDetailViewController::tiledLayoutViewInsetsForTilesInSection(ZUICTiledLayoutView&,
                                                                     int section) {
    // The rings run to the edges; the sharing tile takes the same insets as the day tiles.
    return section == kRingsSection ? WUEdgeInsets{} : kDayTileInsets;
}

std::shared_ptr<ZUICTileView>
RGFriendDetailViewController::tiledLayoutViewTileAtIndexPath(ZUICTiledLayoutView& view,
                                                             JXIndexPath path) {
    if (path.section == kRingsSection) {
        auto rings = view.dequeueTileOfClass<RGThreeRingView>(path);
        rings->setPercentageActiveEnergy(snapshot_.energyBurnedGoalPercentage(), true);
        rings->setPercentageBriskMinutes(snapshot_.briskMinutesGoalPercentage(), true);
        rings->setPercentageActiveHours(snapshot_.activeHoursGoalPercentage(), true);
        return rings;
    }
    if (path.section == kSharingSection) {
        auto sharing = view.dequeueTileOfClass<RGFriendSharingInfoView>(path);
        sharing->setFriend(friend_);
        sharing->setDemoDataEnabled(demoModeEnabled_);
        return sharing;
    }
    auto tile = dayTile(view, path);
    // Done here for whichever tile dayTile returns, so its branches need not deal with the
    // background.
    setTileBackground(*tile, tileSize_);
    return tile;
}

std::shared_ptr<ZUICTileView> RGFriendDetailViewController::dayTile(ZUICTiledLayoutView& view,
                                                                    JXIndexPath path) {
    const RQFriendSnapshot& s = snapshot_;
    const int row = path.row;
    if (row <= kStandRow) {
        auto ring = view.dequeueTileOfClass<RGActivityRingDetailsView>(path);
        ring->setupForRingType(row);
        // Value and goal are converted to the user's energy unit; the percentage is a ratio and is
        // passed as it is.
        if (row == kMoveRow)
            ring->setValue(inUserEnergyUnit(s.energyBurned), inUserEnergyUnit(s.energyBurnedGoal),
                           s.energyBurnedGoalPercentage(), true);
        else if (row == kExerciseRow)
            ring->setValue(s.briskMinutes, s.briskMinutesGoal, s.briskMinutesGoalPercentage(),
                           true);
        else {
            ring->setWheelchairUser(wheelchairUser_);
            ring->setValue(s.activeHours, s.activeHoursGoal, s.activeHoursGoalPercentage(), true);
        }
        return ring;
    }
    if (row == kStepsRow) {
        auto steps = view.dequeueTileOfClass<RGStepView>(path);
        // Counts arrive as floating point and are cut, not rounded. Both are handed over whatever
        // the wheelchair flag says.
        steps->setSteps(wholeNumber(s.stepCount));
        steps->setPushCount(wholeNumber(s.pushCount));
        steps->setWheelchairUser(wheelchairUser_);
        return steps;
    }
    // For a wheelchair user row 4 falls through to the workouts, matching the row count, which is
    // one less.
    if (row == kDistanceRow && !wheelchairUser_) {
        auto distance = view.dequeueTileOfClass<RGDistanceView>(path);
        distance->setDistance(
            VTQuantity::quantityWithUnit(VTUnit::meterUnit(), s.walkingAndRunningDistance));
        return distance;
    }
    auto workout = view.dequeueTileOfClass<RGWorkoutView>(path);
    workout->setFormattingManager(VGUISharedApplication().formattingManager());
    // The first workout has index 0 in either case: row 5 - 5, or row 4 - 4 for a wheelchair user.
    const size_t index = size_t(row - (wheelchairUser_ ? kDistanceRow : kDistanceRow + 1));
    // A row past the end of the list still returns a tile, but with no workout set on it.
    if (index < workouts_.size())
        workout->setWorkout(workouts_[index]);
    return workout;
}

void RGFriendDetailViewController::scrollViewWillEndDragging(WUScrollView&, Point, Point* target) {
    // Rewrites the resting point of the drag in place, so the scroll ends where the tiled view
    // wants it.
    if (layoutView_ && target)
        *target = layoutView_->adjustTargetContentOffset(*target, 0);
}

void RGFriendDetailViewController::_friendDataUpdated() {
    if (!manager_)
        return;
    // A friend who left the list, or a day the store no longer has, keeps what is shown.
    if (auto fresh = manager_->friendWithUUID(friend_.UUID))
        friend_ = std::move(*fresh);
    // Reads the friend record just refreshed above, so the order matters. The snapshot index stays
    // the same, which keeps the page on its day.
    if (auto day = friend_.snapshotWithGoalsCarriedForwardForSnapshotIndex(snapshot_.snapshotIndex))
        snapshot_ = std::move(*day);
    // Must come before the reload, which asks for the row count and tiles at once or later from
    // these derived values.
    deriveFromSnapshot();
    if (layoutView_)
        layoutView_->reloadData();
}

void RGFriendDetailViewController::_unitPreferencesDidChange() {
    // With no page yet nothing needs redrawing, as units are looked up when a tile is filled.
    if (!layoutView_)
        return;
    std::vector<int> items{kMoveRow};
    // For a wheelchair user row 4 is a workout or does not exist, so it is not reloaded as a
    // distance.
    if (!wheelchairUser_)
        items.push_back(kDistanceRow);
    layoutView_->reloadDataInSection(kDaySection, items);
}

} // namespace ringdial
