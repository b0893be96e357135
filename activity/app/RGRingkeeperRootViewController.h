/*
 * Declares the pager controller, its two lazily made pages and the state that ties them together.
 * Objects come from create(), which also subscribes to the app becoming active; the destructor
 * ends that subscription. lastPage_ decides which page is in front, while mainScrollView_ and
 * pageControl_ are null until loadView. The current user activity is written on a private serial
 * queue and read from elsewhere, so a mutex guards it.
 */
#pragma once

#include "activity/app/RGActivityTiledViewController.h"
#include "activity/app/RGFriendListViewController.h"
#include "activity/app/RGRingkeeperPageScrollActionTuple.h"
#include "platform/app/JXUserActivity.h"
#include "platform/dispatch/Queue.h"
#include "platform/health/RQFriendListSectionManager.h"
#include "platform/ui/toolkit/ZUICPageIndicatorView.h"

#include <memory>
#include <optional>

namespace ringdial {

// The activity pages: the wearer's own page and the friends page side by side in a
// horizontal pager, two dots under them, the title and the crown following the page in front.
class RGRingkeeperRootViewController : public platform::ui::WUViewController,
                                       public platform::ui::WUScrollViewDelegate,
                                       public platform::ui::ZUICActionControllerDelegate,
                                       public VGUIModelObserver,
                                       public RGFriendListViewControllerVisibilityDelegate {
public:
    static constexpr const char* kUserActivityQueueName = "activity_app_user_activity_queue";
    static constexpr double kPageIndicatorBottomMargin = 1.5;

    // The only way to make one: the constructor is private because loadView and viewDidAppear use
    // shared_from_this, which needs a shared_ptr owner.
    static std::shared_ptr<RGRingkeeperRootViewController>
    create(std::shared_ptr<VGUIModel> model,
           std::shared_ptr<VTWheelchairUseCharacteristicCache> cache);
    ~RGRingkeeperRootViewController() override;
    std::string className() const override { return "RGRingkeeperRootViewController"; }

    void updateActivitySummary(const RGSummary& summary, bool animated);
    // Works before the view is loaded as well; the request then waits in deferredPageScroll_.
    void scrollToActivityPageIndex(unsigned index, bool animated);
    void returnToMyActivityDataAnimated(bool animated);
    const std::shared_ptr<platform::ui::ZUICTiledLayoutView>& scrollView();
    // Answered from the page number, since both pages receive the same appearance calls and could
    // not tell from them which one is in front.
    bool isFriendListCurrentlyVisible() const override { return lastPage_ == 1; }
    // Not const, because it may have to make the wearer's page to read its offset.
    bool showingThreeRings();
    void applicationDidBecomeActive();

    void loadView() override;
    // Both pages appear and disappear with the pager.
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void scrollViewDidEndDragging(platform::ui::WUScrollView& scrollView,
                                  bool willDecelerate) override;
    void scrollViewDidEndDecelerating(platform::ui::WUScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(platform::ui::WUScrollView& scrollView) override;

    // These getters create the page on first call, so even a plain question through them can build
    // a controller.
    const std::shared_ptr<RGActivityTiledViewController>& activityDataViewController();
    const std::shared_ptr<RGFriendListViewController>& friendListViewController();
    // Null for any page other than 0 and 1.
    std::shared_ptr<platform::ui::WUViewController> viewControllerForPage(unsigned page);
    // The two conversions mirror the pages in a right-to-left layout, so page 0 is not always at x
    // 0.
    platform::ui::Point offsetForPage(unsigned page) const;
    unsigned pageForOffset(double x) const;
    unsigned lastPage() const { return lastPage_; }
    const std::shared_ptr<platform::ui::WUScrollView>& mainScrollView() const {
        return mainScrollView_;
    }
    const std::shared_ptr<platform::ui::ZUICPageIndicatorView>& pageControl() const {
        return pageControl_;
    }
    const std::optional<RGRingkeeperPageScrollActionTuple>& deferredPageScroll() const {
        return deferredPageScroll_;
    }
    // Returns a copy of the pointer taken under the lock, so the caller's activity stays alive
    // even if the next appearance replaces it.
    std::shared_ptr<platform::app::JXUserActivity> userActivity() const;
    // Waits until the hand-off queue ran what was handed to it.
    void _drainUserActivityQueue();
    // To change pages, call it only after loadView, as it uses the page control. It does not move
    // the pager.
    void setPage(unsigned page);

private:
    RGRingkeeperRootViewController(std::shared_ptr<VGUIModel> model,
                                   std::shared_ptr<VTWheelchairUseCharacteristicCache> cache);
    void setTitleForPage(unsigned page);
    void setResponderForPage(unsigned page);
    void mainScrollViewDidEndScrolling(platform::ui::WUScrollView& scrollView);
    void addPage(unsigned page);

    std::shared_ptr<VGUIModel> model_;
    // Made together with the friends page, so null until that page is first asked for.
    std::shared_ptr<RQFriendListSectionManager> friendListManager_;
    std::shared_ptr<RGActivityTiledViewController> activityDataViewController_;
    std::shared_ptr<RGFriendListViewController> friendListViewController_;
    std::shared_ptr<VGUIWorkoutDataProvider> workoutDataProvider_;
    // Guards userActivity_ alone; mutable so that the const getter can lock it.
    mutable std::mutex userActivityMutex_;
    std::shared_ptr<platform::app::JXUserActivity> userActivity_;
    std::shared_ptr<platform::ui::WUScrollView> mainScrollView_;
    std::shared_ptr<platform::ui::ZUICPageIndicatorView> pageControl_;
    // The page in front: 0 for the wearer, 1 for friends. It changes when a scroll has ended or a
    // page is set, not during a swipe.
    unsigned lastPage_ = 0;
    // Null until the first viewDidAppear.
    std::shared_ptr<platform::dispatch::Queue> userActivityQueue_;
    bool deferScrollViewPageScroll_ = false;
    // Set once in loadView; offsets asked for earlier are computed left to right.
    bool isRTL_ = false;
    // Holds at most one request, the latest, and is emptied when the scroll is carried out.
    std::optional<RGRingkeeperPageScrollActionTuple> deferredPageScroll_;
    std::shared_ptr<VTWheelchairUseCharacteristicCache> wheelchairCache_;
    // Kept so that the destructor can remove the observer added by create().
    platform::notify::NotificationCenter::Token activeObserver_ = 0;
};

} // namespace ringdial
