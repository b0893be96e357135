#include "activity/app/RGFriendListViewController.h"

#include "activity/app/RGLocalizedString.h"
#include "platform/ui/WUScreen.h"

namespace ringdial {

using namespace platform::ui;

RGFriendListViewController::RGFriendListViewController(
    std::shared_ptr<RQFriendListSectionManager> manager, std::shared_ptr<VTHealthStore> store)
    : manager_(std::move(manager)), store_(std::move(store)) {}

void RGFriendListViewController::loadView() {
    auto root = std::make_shared<WUView>(WUScreen::bounds());
    root->addSubview(layoutView());
    setView(root);
}

const std::shared_ptr<ZUICTiledLayoutView>& RGFriendListViewController::layoutView() {
    if (!layoutView_) {
        layoutView_ = std::make_shared<ZUICTiledLayoutView>(WUScreen::bounds());
        layoutView_->autoresizingMask =
            WUViewAutoresizingFlexibleWidth | WUViewAutoresizingFlexibleHeight;
    }
    return layoutView_;
}

std::string RGFriendListViewController::statusBarTitle() const {
    return RGLocalizedString("Friends", "Friends");
}

void RGFriendListViewController::scrollToTopAnimated(bool animated) {
    ++scrollsToTop_;
    lastScrollAnimated_ = animated;
    layoutView()->setContentOffset({layoutView()->contentOffset().x, 0}, animated);
}

} // namespace ringdial
