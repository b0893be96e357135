/*
 * Shows a single friend's activity as a pushed screen and serves as data source and delegate of
 * its own tiled layout. The friend record and the snapshot come in through create and are held by
 * value, with the workouts and the wheelchair flag kept beside them as separate state. The layout
 * callbacks answer per section, and tiles are handed out per index path.
 */
#pragma once

#include "platform/health/RQFriend.h"
#include "platform/health/RQFriendListSectionManager.h"
#include "platform/health/VTWorkout.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/WUViewController.h"
#include "platform/ui/toolkit/ZUICTiledLayoutView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ringdial {

// One friend's day: the three rings over the whole screen, a tile per ring, the steps (or
// pushes), the distance for walkers, a tile per workout, and last how long the two have shared
// with a button that writes to the friend.
class RGFriendDetailViewController : public platform::ui::WUViewController,
                                     public platform::ui::ZUICTiledLayoutViewDataSource,
                                     public platform::ui::ZUICTiledLayoutViewDelegate {
public:
    // Record and snapshot are taken by value, so a caller done with its copy can move it in, as
    // the friend list does with the snapshot. The list passes a default RQFriendSnapshot for a
    // friend who has none, so the snapshot here need not describe a real day.
    static std::shared_ptr<RGFriendDetailViewController>
    create(std::shared_ptr<RQFriendListSectionManager> manager, RQFriend friendRecord,
           RQFriendSnapshot snapshot, bool isDemoModeEnabled);
    ~RGFriendDetailViewController() override;
    std::string className() const override { return "RGFriendDetailViewController"; }

    std::string statusBarTitle() const { return friend_.displayName; }
    // Null until a layout view has been made. Unlike the friend list's accessor of the same name,
    // this one does not load the view.
    const std::shared_ptr<platform::ui::ZUICTiledLayoutView>& layoutView() const {
        return layoutView_;
    }
    // The reference points into this controller and is valid only while it lives; copy the record
    // to keep it longer.
    const RQFriend& friendRecord() const { return friend_; }
    const RQFriendSnapshot& activitySnapshot() const { return snapshot_; }
    const std::vector<VTWorkout>& friendWorkouts() const { return workouts_; }
    bool isWheelchairUser() const { return wheelchairUser_; }
    platform::ui::Size tileSize() const { return tileSize_; }

    void loadView() override;
    void viewDidAppear(bool animated) override;

    // The count is fixed, so the per-section callbacks below have to answer for sections 0 to 2.
    int numberOfSectionsInTiledLayoutView(platform::ui::ZUICTiledLayoutView&) override { return 3; }
    int tiledLayoutViewNumberOfTilesInSection(platform::ui::ZUICTiledLayoutView&,
                                              int section) override;
    std::shared_ptr<platform::ui::ZUICTileView>
    tiledLayoutViewTileAtIndexPath(platform::ui::ZUICTiledLayoutView& view,
                                   platform::ui::JXIndexPath path) override;
    platform::ui::Size tiledLayoutViewSizeForTilesInSection(platform::ui::ZUICTiledLayoutView& view,
                                                            int section) override;
    platform::ui::WUEdgeInsets
    tiledLayoutViewInsetsForTilesInSection(platform::ui::ZUICTiledLayoutView&,
                                           int section) override;
    void scrollViewWillEndDragging(platform::ui::WUScrollView& view, platform::ui::Point velocity,
                                   platform::ui::Point* target) override;

    void _friendDataUpdated();
    void _unitPreferencesDidChange();

private:
    // Private, so that outside code gets an instance only through create, already owned by a
    // shared_ptr; no shared or weak handle to the object can be taken while its constructor runs.
    RGFriendDetailViewController(std::shared_ptr<RQFriendListSectionManager> manager,
                                 RQFriend friendRecord, RQFriendSnapshot snapshot, bool demo);
    void observe();
    void deriveFromSnapshot();
    std::shared_ptr<platform::ui::ZUICTileView> dayTile(platform::ui::ZUICTiledLayoutView& view,
                                                        platform::ui::JXIndexPath path);

    std::shared_ptr<RQFriendListSectionManager> manager_;
    RQFriend friend_;
    RQFriendSnapshot snapshot_;
    std::vector<VTWorkout> workouts_;
    bool wheelchairUser_ = false;
    bool demoModeEnabled_ = false;
    platform::ui::Size tileSize_;
    std::shared_ptr<platform::ui::ZUICTiledLayoutView> layoutView_;
    platform::notify::NotificationCenter::Token friendsObserver_{};
    // -1 stands for no registration, since real notify tokens are zero or above.
    int unitToken_ = -1;
};

} // namespace ringdial
