#pragma once

#include "platform/health/RQFriendListSectionManager.h"
#include "platform/health/VTHealthStore.h"
#include "platform/ui/WUViewController.h"
#include "platform/ui/toolkit/ZUICTiledLayoutView.h"

#include <memory>

namespace ringdial {

// Asked by the friends page whether it is the page in front.
class RGFriendListViewControllerVisibilityDelegate {
public:
    virtual ~RGFriendListViewControllerVisibilityDelegate() = default;
    virtual bool isFriendListCurrentlyVisible() const = 0;
};

// The friends page: for now an empty scrolling page.
class RGFriendListViewController : public platform::ui::WUViewController {
public:
    RGFriendListViewController(std::shared_ptr<RQFriendListSectionManager> manager,
                               std::shared_ptr<VTHealthStore> store);
    std::string className() const override { return "RGFriendListViewController"; }
    void loadView() override;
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

private:
    std::shared_ptr<RQFriendListSectionManager> manager_;
    std::shared_ptr<VTHealthStore> store_;
    std::shared_ptr<platform::ui::ZUICTiledLayoutView> layoutView_;
    RGFriendListViewControllerVisibilityDelegate* visibilityDelegate_ = nullptr;
    int scrollsToTop_ = 0;
    bool lastScrollAnimated_ = false;
};

} // namespace ringdial
