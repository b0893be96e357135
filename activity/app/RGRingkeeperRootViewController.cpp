/*
 * Runs a two-page horizontal pager: page 0 is the wearer's tiles, page 1 the friend list. Both
 * page controllers are made on first use and share one workout data provider. Every end of a
 * scroll is turned into a page number and passed to setPage, which updates the dots, the title and
 * the first responder together. lastPage_ is the state the rest relies on: it says which page is
 * in front, and viewDidAppear restores the pager from it. A tile scroll asked for before loadView
 * is stored and carried out when the view appears.
 */
#include "activity/app/RGRingkeeperRootViewController.h"

#include "activity/app/RGLocalizedString.h"
#include "activity/app/RGRingdialLog.h"
#include "activity/app/RGRingdialNames.h"
#include "platform/app/WUApplication.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/WUWindow.h"

#include <cmath>

namespace ringdial {

using namespace platform::ui;

namespace {

// Clears the window's first responder only when this view holds it; without the check, leaving one
// page could take the focus from an unrelated view.
void resignFirstResponder(WUView& view) {
    if (view.isFirstResponder() && view.window())
        view.window()->setFirstResponder(nullptr);
}

} // namespace

RGRingkeeperRootViewController::RGRingkeeperRootViewController(
    std::shared_ptr<VGUIModel> model, std::shared_ptr<VTWheelchairUseCharacteristicCache> cache)
    : model_(std::move(model)), wheelchairCache_(std::move(cache)) {
    title = RGLocalizedString("Activity", "Activity");
    // Reads model_ because the model parameter has already been moved from. The model must not be
    // null.
    workoutDataProvider_ = VGUIWorkoutDataProvider::create(model_->healthStore());
}

std::shared_ptr<RGRingkeeperRootViewController>
RGRingkeeperRootViewController::create(std::shared_ptr<VGUIModel> model,
                                       std::shared_ptr<VTWheelchairUseCharacteristicCache> cache) {
    // The observer is added here and not in the constructor, because a weak pointer to the object
    // can be had only once a shared_ptr owns it.
    std::shared_ptr<RGRingkeeperRootViewController> pages(
        new RGRingkeeperRootViewController(std::move(model), std::move(cache)));
    std::weak_ptr<RGRingkeeperRootViewController> weak = pages;
    // The handler holds a weak pointer, so the registration does not keep the pages alive and the
    // destructor can run and remove it.
    pages->activeObserver_ = platform::notify::NotificationCenter::defaultCenter().addObserver(
        platform::app::WUApplicationDidBecomeActiveNotification,
        [weak](const platform::Dictionary&) {
            if (auto p = weak.lock())
                p->applicationDidBecomeActive();
        });
    return pages;
}

RGRingkeeperRootViewController::~RGRingkeeperRootViewController() {
    platform::notify::NotificationCenter::defaultCenter().removeObserver(activeObserver_);
}

void RGRingkeeperRootViewController::applicationDidBecomeActive() {
    RGLog().notice("Activity did become active. Starting Queries.");
    // Goes through the getter, so the wearer's page is made here if the app becomes active before
    // the view loads.
    activityDataViewController()->startQueries();
}

const std::shared_ptr<RGActivityTiledViewController>&
RGRingkeeperRootViewController::activityDataViewController() {
    if (!activityDataViewController_)
        activityDataViewController_ =
            RGActivityTiledViewController::create(model_, workoutDataProvider_, wheelchairCache_);
    return activityDataViewController_;
}

const std::shared_ptr<RGFriendListViewController>&
RGRingkeeperRootViewController::friendListViewController() {
    if (!friendListViewController_) {
        // The section manager gets the same workoutDataProvider_ as the wearer's page, so both
        // pages draw on one provider.
        if (!friendListManager_)
            friendListManager_ =
                RQFriendListSectionManager::initWithModel(model_, workoutDataProvider_);
        friendListViewController_ =
            RGFriendListViewController::create(friendListManager_, model_->healthStore());
        friendListViewController_->setVisibilityDelegate(this);
    }
    return friendListViewController_;
}

std::shared_ptr<WUViewController>
RGRingkeeperRootViewController::viewControllerForPage(unsigned page) {
    if (page == 0)
        return activityDataViewController();
    if (page == 1)
        return friendListViewController();
    // Any page above 1 gives null; addPage and loadView use the result unchecked and so pass only
    // 0 and 1.
    return nullptr;
}

void RGRingkeeperRootViewController::updateActivitySummary(const RGSummary& summary,
                                                           bool animated) {
    activityDataViewController()->updateActivitySummary(summary, animated);
}

const std::shared_ptr<ZUICTiledLayoutView>& RGRingkeeperRootViewController::scrollView() {
    return activityDataViewController()->layoutView();
}

// True only with the wearer's page in front and its tiles at exactly y 0; a list scrolled by even
// one point gives false.
bool RGRingkeeperRootViewController::showingThreeRings() {
    return lastPage_ == 0 && activityDataViewController()->layoutView()->contentOffset().y == 0;
}

// Needs mainScrollView_ to exist. The child is added before its view goes in and is told of its
// parent last, the usual order for child controllers.
void RGRingkeeperRootViewController::addPage(unsigned page) {
    auto child = viewControllerForPage(page);
    addChildViewController(child);
    mainScrollView_->addSubview(child->view());
    child->didMoveToParentViewController(this);
}

void RGRingkeeperRootViewController::loadView() {
    auto root = std::make_shared<WUView>(WUScreen::bounds());
    // Read before the pages are placed, since offsetForPage depends on it.
    isRTL_ = root->_shouldReverseLayoutDirection();
    mainScrollView_ = std::make_shared<WUScrollView>();
    mainScrollView_->directionalLockEnabled = true;
    mainScrollView_->showsHorizontalScrollIndicator = false;
    mainScrollView_->setBackgroundColor(WUColor::black());
    mainScrollView_->pagingEnabled = true;
    // shared_from_this needs a shared_ptr owner, which create() guarantees.
    mainScrollView_->delegate =
        std::static_pointer_cast<RGRingkeeperRootViewController>(shared_from_this());
    mainScrollView_->contentInsetAdjustmentBehavior =
        WUScrollViewContentInsetAdjustmentBehavior::Never;
    pageControl_ = std::make_shared<ZUICPageIndicatorView>();
    pageControl_->setNumberOfPages(2);
    root->addSubview(mainScrollView_);
    root->addSubview(pageControl_);
    setView(root);
    // Both pages are loaded at once, not when first swiped to, so each later step can count on
    // both views being there.
    addPage(0);
    addPage(1);

    const Rect screen = WUScreen::bounds();
    mainScrollView_->setFrame(screen);
    mainScrollView_->contentSize = {screen.size.width * 2, screen.size.height};
    // Only the origin is changed; each page keeps the size its own view came with. On a screen 200
    // wide, page 1 goes to x 200, or to x 0 in a right-to-left layout.
    for (unsigned page : {0u, 1u}) {
        auto& pageView = viewControllerForPage(page)->view();
        Rect frame = pageView->frame();
        frame.origin = {offsetForPage(page).x, 0};
        pageView->setFrame(frame);
    }
    // Centred near the bottom edge: on a 200 by 240 screen, a 20 by 6 indicator lands at x 90 and
    // y 232.5.
    const Size indicator = pageControl_->sizeThatFits(screen.size);
    pageControl_->setFrame(
        makeRect((screen.size.width - indicator.width) * 0.5,
                 screen.size.height - indicator.height - kPageIndicatorBottomMargin,
                 indicator.width, indicator.height));
    pageControl_->setClipsToBounds(false);
    auto& layer = pageControl_->layer();
    layer.shadowColor = WUColor::black();
    layer.shadowOffset = {0, 0};
    layer.shadowOpacity = 0.9;
    // The shadow reaches 3 points past the indicator on each side, so a 20 by 6 indicator gets a
    // 26 by 12 shadow. Clipping and masking are off because they would cut that margin away.
    layer.shadowPath = makeRect(-3, -3, indicator.width + 6, indicator.height + 6);
    layer.masksToBounds = false;
}

// Mirrors the pages for right-to-left: with a width of 200, page 0 is at x 200 and page 1 at x 0.
// The subtraction is done in double, so it cannot wrap as unsigned would. The vertical offset is
// kept, or is 0 before loadView.
Point RGRingkeeperRootViewController::offsetForPage(unsigned page) const {
    const double width = WUScreen::bounds().size.width;
    const double p = isRTL_ ? 1.0 - double(page) : double(page);
    return {p * width, mainScrollView_ ? mainScrollView_->contentOffset().y : 0};
}

// The inverse of offsetForPage for a pager at rest. It rounds down: with a width of 200, x 200 is
// page 1 left to right, but x 199 is still page 0, so it should be asked only after scrolling has
// ended.
unsigned RGRingkeeperRootViewController::pageForOffset(double x) const {
    const long page = long(std::floor(x / WUScreen::bounds().size.width));
    return unsigned(isRTL_ ? 1 - page : page);
}

// Does nothing if the page is already in front. A real change needs pageControl_, so loadView must
// have run. The content offset is left alone; callers that jump to a page set it themselves.
void RGRingkeeperRootViewController::setPage(unsigned page) {
    if (page == lastPage_)
        return;
    lastPage_ = page;
    if (int(page) < pageControl_->numberOfPages())
        pageControl_->setCurrentPage(int(page));
    setTitleForPage(page);
    setResponderForPage(page);
}

void RGRingkeeperRootViewController::setTitleForPage(unsigned page) {
    if (page == 0)
        title = activityDataViewController()->statusBarTitle();
    else if (page == 1)
        title = friendListViewController()->statusBarTitle();
    else
        title.clear();
}

// The page being left gives up first responder before the other takes it, so input such as the
// crown goes to the page in front. Asking for the layout views makes both pages if need be.
void RGRingkeeperRootViewController::setResponderForPage(unsigned page) {
    auto& own = *activityDataViewController()->layoutView();
    auto& friends = *friendListViewController()->layoutView();
    if (page == 1) {
        resignFirstResponder(own);
        friends.becomeFirstResponder();
    } else if (page == 0) {
        resignFirstResponder(friends);
        own.becomeFirstResponder();
    }
}

// All three ways a scroll can end meet here: a drag that stops dead, a deceleration and an
// animated scroll. Callbacks from another scroll view are ignored, as their offsets say nothing
// about pages.
void RGRingkeeperRootViewController::mainScrollViewDidEndScrolling(WUScrollView& scrollView) {
    if (&scrollView != mainScrollView_.get())
        return;
    setPage(pageForOffset(scrollView.contentOffset().x));
}

void RGRingkeeperRootViewController::scrollViewDidEndDragging(WUScrollView& scrollView,
                                                              bool willDecelerate) {
    // When the pager will still decelerate, its offset is not final; scrollViewDidEndDecelerating
    // reports the page later.
    if (!willDecelerate)
        mainScrollViewDidEndScrolling(scrollView);
}

void RGRingkeeperRootViewController::scrollViewDidEndDecelerating(WUScrollView& scrollView) {
    mainScrollViewDidEndScrolling(scrollView);
}

void RGRingkeeperRootViewController::scrollViewDidEndScrollingAnimation(WUScrollView& scrollView) {
    scrollViewDidEndDecelerating(scrollView);
}

void RGRingkeeperRootViewController::viewWillAppear(bool animated) {
    WUViewController::viewWillAppear(animated);
    for (const auto& page : childViewControllers())
        page->beginAppearance(true, animated);
}

void RGRingkeeperRootViewController::viewWillDisappear(bool animated) {
    WUViewController::viewWillDisappear(animated);
    for (const auto& page : childViewControllers())
        page->beginAppearance(false, animated);
}

void RGRingkeeperRootViewController::viewDidDisappear(bool animated) {
    WUViewController::viewDidDisappear(animated);
    for (const auto& page : childViewControllers())
        page->endAppearance(false, animated);
}

void RGRingkeeperRootViewController::viewDidAppear(bool animated) {
    // The queue is made at the first appearance and used again at later ones.
    if (!userActivityQueue_)
        userActivityQueue_ = platform::dispatch::Queue::serial(kUserActivityQueueName);
    auto self = std::static_pointer_cast<RGRingkeeperRootViewController>(shared_from_this());
    // The block holds a strong pointer, so the controller stays alive until the block has run.
    userActivityQueue_->async([self] {
        std::lock_guard lock(self->userActivityMutex_);
        // Each appearance replaces the earlier activity, which is invalidated first so that two
        // are not left valid at once.
        if (self->userActivity_)
            self->userActivity_->invalidate();
        self->userActivity_ =
            std::make_shared<platform::app::JXUserActivity>(VGUIActivityContinuityKey);
        self->userActivity_->becomeCurrent();
    });
    WUViewController::viewDidAppear(animated);
    for (const auto& page : childViewControllers())
        page->endAppearance(true, animated);
    // lastPage_ has not changed, so setPage would return early; title, offset and responder are
    // therefore set directly. The offset matters even for page 0, which in a right-to-left layout
    // lies one screen width in.
    setTitleForPage(lastPage_);
    // The view is loaded by now, so this call scrolls instead of storing the request again.
    if (deferredPageScroll_ && deferredPageScroll_->landingPage == 0)
        scrollToActivityPageIndex(deferredPageScroll_->index, true);
    mainScrollView_->setContentOffset(offsetForPage(lastPage_), false);
    setResponderForPage(lastPage_);
}

// Before loadView the request is only stored, and a later one replaces it: index 2 becomes {0, 2}
// and reaches scrollToIndex(2, true) in viewDidAppear. Afterwards it acts on the page in front; on
// the friends page the index is ignored and the list goes to its top.
void RGRingkeeperRootViewController::scrollToActivityPageIndex(unsigned index, bool animated) {
    if (!mainScrollView_) {
        deferScrollViewPageScroll_ = true;
        deferredPageScroll_ = RGRingkeeperPageScrollActionTuple{0, index};
        return;
    }
    deferScrollViewPageScroll_ = false;
    deferredPageScroll_.reset();
    mainScrollView_->setContentOffset(offsetForPage(lastPage_), false);
    setPage(lastPage_);
    if (lastPage_ == 0)
        activityDataViewController()->scrollToIndex(int(index), animated);
    else if (lastPage_ == 1)
        friendListViewController()->scrollToTopAnimated(animated);
}

void RGRingkeeperRootViewController::returnToMyActivityDataAnimated(bool) {
    if (!mainScrollView_) {
        // setPage would need the page control, so the number is written directly; viewDidAppear
        // brings title, offset and responder in line with it.
        lastPage_ = 0;
        return;
    }
    setPage(0);
    // The jump is never animated, whatever the caller passes. The page is set by hand above,
    // without waiting for a scroll callback.
    mainScrollView_->setContentOffset(offsetForPage(0), false);
}

std::shared_ptr<platform::app::JXUserActivity>
RGRingkeeperRootViewController::userActivity() const {
    std::lock_guard lock(userActivityMutex_);
    return userActivity_;
}

void RGRingkeeperRootViewController::_drainUserActivityQueue() {
    // The queue is serial, so an empty synchronous block returns only after the earlier blocks.
    // Before the first appearance there is no queue and nothing to wait for.
    if (userActivityQueue_)
        userActivityQueue_->sync([] {});
}

} // namespace ringdial
