/*
 * Declares the controller that runs the friends page, serving as data source and delegate of a
 * tiled layout view and as delegate of the action controller and the sort picker. The section
 * manager and the health store come in through create() and are held as shared owners. A mode
 * chosen in the picker goes to the one-argument sortPickerControllerDidSelectDisplayMode, while
 * displayMode() reads the current mode out of displayContext_. The test for the setup message also
 * decides whether the page offers an action controller.
 */
#pragma once

#include "activity/app/RGFriendListSortPickerController.h"
#include "platform/health/RQClient.h"
#include "platform/health/RQFriendListSectionManager.h"
#include "platform/health/VTHealthStore.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/WUViewController.h"
#include "platform/ui/ZUICActionController.h"
#include "platform/ui/toolkit/ZUICTiledLayoutView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ringdial {

// Asked by the friends page whether it is the page in front.
class RGFriendListViewControllerVisibilityDelegate {
public:
    virtual ~RGFriendListViewControllerVisibilityDelegate() = default;
    virtual bool isFriendListCurrentlyVisible() const = 0;
};

// The friends page: a header naming the sort mode, a row per friend and a tile that writes to
// all of them; or one message when there is nobody to show or the sharing account is off.
class RGFriendListViewController : public platform::ui::WUViewController,
                                   public platform::ui::ZUICTiledLayoutViewDataSource,
                                   public platform::ui::ZUICTiledLayoutViewDelegate,
                                   public platform::ui::ZUICActionControllerDelegate,
                                   public RGFriendListSortPickerControllerDelegate {
public:
    // Key of the stored sort mode. A mode saved under one string is not found under another, so
    // changing this loses the choice already made.
    static constexpr const char* kDisplayModeDefaultsKey = "RGFriendListDisplayMode";

    // The constructor is private, so callers obtain a controller here and hold it as a shared_ptr
    // from the start.
    static std::shared_ptr<RGFriendListViewController>
    create(std::shared_ptr<RQFriendListSectionManager> manager,
           std::shared_ptr<VTHealthStore> store);
    ~RGFriendListViewController() override;
    std::string className() const override { return "RGFriendListViewController"; }
    void loadView() override;
    // Keeps a bare pointer and takes no ownership: the delegate has to outlive this controller, or
    // be cleared with nullptr before it goes.
    void setVisibilityDelegate(RGFriendListViewControllerVisibilityDelegate* d) {
        visibilityDelegate_ = d;
    }
    RGFriendListViewControllerVisibilityDelegate* visibilityDelegate() const {
        return visibilityDelegate_;
    }
    const std::shared_ptr<platform::ui::ZUICTiledLayoutView>& layoutView();
    const std::shared_ptr<RQFriendListSectionManager>& friendListManager() const {
        return manager_;
    }
    std::string statusBarTitle() const;
    void scrollToTopAnimated(bool animated);
    // How often the list was sent to its top, and whether the last one was animated.
    int scrollsToTop() const { return scrollsToTop_; }
    bool lastScrollToTopAnimated() const { return lastScrollAnimated_; }

    // Read straight from the display context, so there is no second copy of the mode to keep in
    // step.
    int displayMode() const { return displayContext_.displayMode; }
    bool isNubekitAccountActive() const { return accountActive_; }
    bool isDemoDataEnabled() const { return demoDataEnabled_; }
    bool hasFriends() const { return hasFriends_; }
    bool _shouldShowSetupMessage() const;
    std::optional<std::string> _setupMessage() const;
    // Stores the mode for the next launch and shows the list sorted by it.
    void sortPickerControllerDidSelectDisplayMode(int mode);
    // Which picker called makes no difference: the mode is passed on to the overload above, which
    // can also be called with no picker at hand.
    void sortPickerControllerDidSelectDisplayMode(RGFriendListSortPickerController&,
                                                  int mode) override {
        sortPickerControllerDidSelectDisplayMode(mode);
    }
    // Worked out anew on each call as the opposite of _shouldShowSetupMessage(), so the two
    // answers cannot drift apart as a separate flag could.
    bool canProvideActionController() const override { return !_shouldShowSetupMessage(); }
    std::shared_ptr<platform::ui::ZUICActionController> actionController() override;
    void _showSortPicker();
    int reloads() const { return reloads_; }

    int numberOfSectionsInTiledLayoutView(platform::ui::ZUICTiledLayoutView&) override;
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
    void tiledLayoutViewTappedCellAtIndexPath(platform::ui::ZUICTiledLayoutView&,
                                              platform::ui::JXIndexPath path) override;
    // The target comes as a pointer to a non-const point, which lets the implementation change
    // where the scroll comes to rest.
    void scrollViewWillEndDragging(platform::ui::WUScrollView& view, platform::ui::Point velocity,
                                   platform::ui::Point* target) override;

    void _friendsListChangedNotification();
    void _getAndHandleLocalNubekitAccountStatus();

private:
    RGFriendListViewController(std::shared_ptr<RQFriendListSectionManager> manager,
                               std::shared_ptr<VTHealthStore> store);
    void observe();
    void _checkForFakeData();
    void _updateSectionsForCurrentDisplayContext();
    // Returned by value: the caller gets its own rows, and reordering or trimming them leaves
    // sections_ as it was.
    std::vector<RQFriendListRow> _flattenedRows() const;
    void reloadLayout();
    std::shared_ptr<platform::ui::ZUICTileView> messageTile(platform::ui::ZUICTiledLayoutView& view,
                                                            platform::ui::JXIndexPath path);

    std::shared_ptr<RQFriendListSectionManager> manager_;
    std::shared_ptr<VTHealthStore> store_;
    RQClient client_;
    RQFriendListDisplayContext displayContext_;
    std::vector<RQFriendListSection> sections_;
    // This flag and the next two start false, so a page that has not looked yet reports no
    // friends, an inactive account and no demo data.
    bool hasFriends_ = false;
    bool accountActive_ = false;
    bool demoDataEnabled_ = false;
    int accountToken_ = -1;
    platform::notify::NotificationCenter::Token friendsObserver_{};
    platform::ui::Size tileSize_;
    std::shared_ptr<platform::ui::ZUICTiledLayoutView> layoutView_;
    // Null until setVisibilityDelegate is called, so it needs a check before each use.
    RGFriendListViewControllerVisibilityDelegate* visibilityDelegate_ = nullptr;
    int scrollsToTop_ = 0;
    // False also before the first scroll; it tells something about a scroll once scrollsToTop_ is
    // above zero.
    bool lastScrollAnimated_ = false;
    int reloads_ = 0;
};

} // namespace ringdial
