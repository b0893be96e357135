/*
 * Runs the friend list screen, from watching for changes to building tiles and opening a friend's
 * detail. Friend, account and demo-data changes arrive by callback, are brought to the main queue,
 * update the members and end in reloadLayout, after which the layout asks for sections, sizes and
 * tiles again. Those answers depend on whether the setup message is due, in which case a single
 * message tile replaces the header, the friends and the send button. A sort mode picked in the
 * menu is stored in the defaults, and the sections are then fetched anew. Instances come from
 * create, because the observers need weak pointers to an object that is already shared.
 */
#include "activity/app/RGFriendListViewController.h"

#include "activity/app/RGFriendDetailViewController.h"
#include "activity/app/RGFriendListDisplayStyle.h"
#include "activity/app/RGFriendListTileView.h"
#include "activity/app/RGFriendSortHeaderView.h"
#include "activity/app/RGLocalizedString.h"
#include "activity/app/RGRingdialLog.h"
#include "activity/app/RGRingdialNames.h"
#include "activity/app/RGSendMessagesView.h"
#include "activity/app/RGTileView.h"
#include "platform/app/WUApplication.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/health/RQFriendStrings.h"
#include "platform/notify/Notify.h"
#include "platform/prefs/UserDefaults.h"
#include "platform/ui/VGUITextFitting.h"
#include "platform/ui/WUImageView.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/ZUICActionItem.h"
#include "platform/ui/ZUICNavigationController.h"
#include "platform/ui/ZUICResources.h"
#include "platform/ui/fitness/VGUIImages.h"

namespace ringdial {

using namespace platform::ui;
using platform::dispatch::MainQueue;

namespace {

// These numbers hold only while the list itself is shown. With the setup message up, section 0 is
// the message and not the header, so the callbacks test for the message before they compare
// sections.
enum ListSection { kHeaderSection = 0, kFriendsSection = 1, kSendSection = 2 };
constexpr WUEdgeInsets kMessageInsets{15, 2, 25, 2};
constexpr WUEdgeInsets kListInsets{2, 1, 2, 1};
constexpr WUEdgeInsets kSendInsets{8, 1, 8, 1};
constexpr double kHeaderHeight = 38;
constexpr double kTileWhite = 0.1137;
constexpr const char* kTileBackgroundId = "RGTileBackground";

bool largeVariant() {
    return WUScreen::zuic_deviceVariant() == 1;
}

platform::prefs::UserDefaults appDefaults() {
    return platform::prefs::UserDefaults(kRingdialBundleIdentifier);
}

// Tiles are reused, so the background of an earlier use is found by its identifier and removed
// first; otherwise images would pile up. Since each call does this, there is at most one to find
// and the loop can stop there.
void setTileBackground(ZUICTileView& tile, Size size) {
    for (const auto& v : tile.subviews())
        if (v->accessibilityIdentifier == kTileBackgroundId) {
            v->removeFromSuperview();
            break;
        }
    auto background = std::make_shared<WUImageView>(
        VGUIGenerateRoundedCornerImage(WUColor{kTileWhite, kTileWhite, kTileWhite, 1}, size));
    background->accessibilityIdentifier = kTileBackgroundId;
    background->setFrame({{0, 0}, size});
    background->autoresizingMask =
        WUViewAutoresizingFlexibleWidth | WUViewAutoresizingFlexibleHeight;
    // The front of the subview list is the rearmost view, so the image ends up behind the tile's
    // content. A tile with no subviews has nothing to go below, hence the null.
    tile.insertSubviewBelow(background,
                            tile.subviews().empty() ? nullptr : tile.subviews().front().get());
}

} // namespace

RGFriendListViewController::RGFriendListViewController(
    std::shared_ptr<RQFriendListSectionManager> manager, std::shared_ptr<VTHealthStore> store)
    : manager_(std::move(manager)), store_(std::move(store)), client_(store_) {
    // A missing manager counts as having no friends.
    hasFriends_ = manager_ && manager_->hasAnyFriendsSetup();
    displayContext_.displayFilter = 1;
    // A stored value that is not a number, or none at all, gives mode 0.
    const platform::Value stored = appDefaults().objectForKey(kDisplayModeDefaultsKey);
    displayContext_.displayMode = stored.isNumber() ? int(stored.asInt()) : 0;
    // No view is loaded yet, so this only fills sections_ and reloads nothing.
    _updateSectionsForCurrentDisplayContext();
}

std::shared_ptr<RGFriendListViewController>
RGFriendListViewController::create(std::shared_ptr<RQFriendListSectionManager> manager,
                                   std::shared_ptr<VTHealthStore> store) {
    std::shared_ptr<RGFriendListViewController> list(
        new RGFriendListViewController(std::move(manager), std::move(store)));
    // shared_from_this works only once a shared_ptr owns the object, so the observers are set up
    // here and not in the constructor.
    list->observe();
    return list;
}

void RGFriendListViewController::observe() {
    auto self = std::static_pointer_cast<RGFriendListViewController>(shared_from_this());
    // The callbacks hold the list weakly; they neither keep it alive nor touch it after it has
    // gone.
    std::weak_ptr<RGFriendListViewController> weak = self;
    friendsObserver_ = platform::notify::NotificationCenter::defaultCenter().addObserver(
        kRQFriendListChangedNotificationKey, [weak](const platform::Dictionary&) {
            // The notification may be posted on another thread, while the sections and the layout
            // belong to the main queue.
            MainQueue::shared()->async([weak] {
                if (auto list = weak.lock())
                    list->_friendsListChangedNotification();
            });
        });
    // This callback is already delivered on the main queue, so it needs no hop of its own. The
    // token is kept for the destructor to cancel.
    notify_register_dispatch(kRQNubekitAccountStatusChangedNotificationKey, &accountToken_,
                             MainQueue::shared(), [weak](int) {
                                 if (auto list = weak.lock())
                                     list->_getAndHandleLocalNubekitAccountStatus();
                             });
    RGLog().notice("Registered a callback for Nubekit address changed notifications");
    // The registration reports later changes only, so the present status is fetched once here.
    _getAndHandleLocalNubekitAccountStatus();
    _checkForFakeData();
}

RGFriendListViewController::~RGFriendListViewController() {
    platform::notify::NotificationCenter::defaultCenter().removeObserver(friendsObserver_);
    // A negative token means there is no registration to cancel.
    if (accountToken_ >= 0)
        notify_cancel(accountToken_);
}

void RGFriendListViewController::_getAndHandleLocalNubekitAccountStatus() {
    std::weak_ptr<RGFriendListViewController> weak =
        std::static_pointer_cast<RGFriendListViewController>(shared_from_this());
    client_.nubekitAccountStatusWithCompletion(
        [weak](bool active, bool valid, std::optional<platform::Error> error) {
            // On an error or an invalid answer the last known status stays, so a failed fetch does
            // not bring up the sign-in message.
            if (error || !valid) {
                RGLog().error("Failed to fetch account status: %{public}@",
                              error ? error->description() : std::string("(null)"));
                return;
            }
            MainQueue::shared()->async([weak, active] {
                auto list = weak.lock();
                // Compared on the main queue, where accountActive_ is also written; an unchanged
                // status costs no reload.
                if (!list || list->accountActive_ == active)
                    return;
                RGLog().notice("Watch Activity App received new Nubekit account status: %zd",
                               int64_t(active));
                list->accountActive_ = active;
                list->reloadLayout();
            });
        });
}

void RGFriendListViewController::_checkForFakeData() {
    if (!store_)
        return;
    std::weak_ptr<RGFriendListViewController> weak =
        std::static_pointer_cast<RGFriendListViewController>(shared_from_this());
    store_->_shouldGenerateDemoDataPreferenceIsSet([weak](bool demo) {
        MainQueue::shared()->async([weak, demo] {
            auto list = weak.lock();
            // Only a positive answer is acted on: demo mode can be switched on here but not off
            // again.
            if (!demo || !list)
                return;
            RGLog().notice("Demo data enabled");
            list->demoDataEnabled_ = true;
            list->reloadLayout();
        });
    });
}

void RGFriendListViewController::_friendsListChangedNotification() {
    const auto* app = platform::app::WUApplication::sharedApplication();
    const bool backgrounded =
        app && app->applicationState() == platform::app::WUApplicationState::Background;
    const bool visible = visibilityDelegate_ && visibilityDelegate_->isFriendListCurrentlyVisible();
    RGLog().notice("Friend list changed, backgrounded=%d visible=%d", int(backgrounded),
                   int(visible));
    // Work is skipped only when both hold: a list that is visible in the background still updates,
    // and so does a hidden one in the foreground. When skipped, hasFriends_ and sections_ keep
    // their old values.
    if (!visible && backgrounded) {
        RGLog().notice("App state is backgrounded - don't update friend list UI");
        return;
    }
    // Refreshed before the sections, because the reload that follows uses it to choose between the
    // message and the list.
    hasFriends_ = manager_ && manager_->hasAnyFriendsSetup();
    RGLog().notice("App state is foreground, hasFriends=%d - update UI", int(hasFriends_));
    _updateSectionsForCurrentDisplayContext();
}

void RGFriendListViewController::_updateSectionsForCurrentDisplayContext() {
    // sections_ is replaced whole before the reload, so the layout's questions about counts and
    // tiles are answered from the same data.
    sections_ = manager_ ? manager_->sectionsForDisplayContext(displayContext_)
                         : std::vector<RQFriendListSection>{};
    if (isViewLoaded())
        reloadLayout();
}

void RGFriendListViewController::reloadLayout() {
    // Counted even when there is no layout view yet to reload.
    ++reloads_;
    if (layoutView_)
        layoutView_->reloadData();
}

// Joins the manager's sections into the one friends section of the layout, where path.row is an
// index into the result. With sections of 1 and 3 rows there are 4 rows, and row 2 is the second
// of the larger section. The rows are copied on each call, so callers keep the result in a local.
std::vector<RQFriendListRow> RGFriendListViewController::_flattenedRows() const {
    std::vector<RQFriendListRow> rows;
    for (const auto& section : sections_)
        rows.insert(rows.end(), section.begin(), section.end());
    return rows;
}

bool RGFriendListViewController::_shouldShowSetupMessage() const {
    // Friends and an active account are both needed for the list, but demo data shows it without
    // either.
    return !(hasFriends_ && accountActive_) && !demoDataEnabled_;
}

std::optional<std::string> RGFriendListViewController::_setupMessage() const {
    // The account comes first: a wearer with neither account nor friends is told about the
    // account.
    if (!accountActive_)
        return RGLocalizedString("NOT_SIGNED_INTO_CLOUD", "");
    if (!hasFriends_)
        return RGLocalizedString("NO_FITNESS_FRIENDS_SETUP", "");
    return std::nullopt;
}

// Stores the mode under the key the constructor reads, so the next list starts with it, and then
// applies it. An open picker looks at this same displayContext_ and sees the new mode at once.
void RGFriendListViewController::sortPickerControllerDidSelectDisplayMode(int mode) {
    auto defaults = appDefaults();
    defaults.setObject(platform::Value(int64_t(mode)), kDisplayModeDefaultsKey);
    defaults.synchronize();
    displayContext_.displayMode = mode;
    _updateSectionsForCurrentDisplayContext();
}

std::shared_ptr<ZUICActionController> RGFriendListViewController::actionController() {
    if (!canProvideActionController())
        return nullptr;
    // The menu item keeps this closure, so it holds the list weakly and does nothing once the list
    // has gone.
    std::weak_ptr<RGFriendListViewController> weak =
        std::static_pointer_cast<RGFriendListViewController>(shared_from_this());
    auto sort = ZUICActionItem::actionItemWithImage(
        ZUICResources::imageNamed("list", RGMainBundlePath(), true, true),
        RGLocalizedString("SORT_LIST", "Sort"), [weak] {
            if (auto list = weak.lock())
                list->_showSortPicker();
        });
    auto menu =
        std::make_shared<ZUICActionController>(std::vector<std::shared_ptr<ZUICActionItem>>{sort});
    menu->delegate = this;
    return menu;
}

void RGFriendListViewController::_showSortPicker() {
    // The picker gets the address of the member and not a copy, so the context must remain in
    // place while the picker is in use.
    auto picker = std::make_shared<RGFriendListSortPickerController>(manager_, &displayContext_);
    picker->setDelegate(this);
    presentViewController(picker, true);
}

void RGFriendListViewController::loadView() {
    auto root = std::make_shared<WUView>(WUScreen::bounds());
    Rect statusBar, remaining;
    const auto* app = platform::app::WUApplication::sharedApplication();
    // Slices the status bar's height off the top of the screen and leaves the rest for the layout;
    // with no application object nothing is cut off.
    GXRectDivide(root->bounds(), &statusBar, &remaining,
                 app ? app->statusBarFrame().size.height : 0, RectEdge::MinY);
    // A layout view from an earlier load is kept and only given the new frame.
    if (!layoutView_)
        layoutView_ = std::make_shared<ZUICTiledLayoutView>(remaining);
    layoutView_->setFrame(remaining);
    layoutView_->autoresizingMask =
        WUViewAutoresizingFlexibleWidth | WUViewAutoresizingFlexibleHeight;
    auto self = std::static_pointer_cast<RGFriendListViewController>(shared_from_this());
    // These pointers share ownership with self but point at the interface part of the object. A
    // plain shared_ptr made from this would start a second count and destroy the controller twice.
    layoutView_->dataSource = std::shared_ptr<ZUICTiledLayoutViewDataSource>(self, this);
    layoutView_->setDelegate(std::shared_ptr<ZUICTiledLayoutViewDelegate>(self, this));
    tileSize_ = {remaining.size.width, largeVariant() ? 68.0 : 61.0};
    root->addSubview(layoutView_);
    setView(root);
}

const std::shared_ptr<ZUICTiledLayoutView>& RGFriendListViewController::layoutView() {
    // Called for its side effect: asking for the view runs loadView, which creates the layout
    // view.
    if (!layoutView_)
        view();
    return layoutView_;
}

std::string RGFriendListViewController::statusBarTitle() const {
    return RGLocalizedString("SHARING", "Friends");
}

void RGFriendListViewController::scrollToTopAnimated(bool animated) {
    ++scrollsToTop_;
    lastScrollAnimated_ = animated;
    // Any pushed detail is popped first, so that the list being scrolled is the one on screen.
    if (auto* nav = navigationController())
        nav->popToRootViewControllerAnimated(animated);
    // Only the vertical offset is reset. Going through layoutView() loads the view if need be, so
    // this also works before the list was first shown.
    layoutView()->setContentOffset({layoutView()->contentOffset().x, 0}, animated);
}

int RGFriendListViewController::numberOfSectionsInTiledLayoutView(ZUICTiledLayoutView&) {
    return _shouldShowSetupMessage() ? 1 : 3;
}

int RGFriendListViewController::tiledLayoutViewNumberOfTilesInSection(ZUICTiledLayoutView&,
                                                                      int section) {
    if (_shouldShowSetupMessage())
        return section == 0 ? 1 : 0;
    // The header and the send section have one tile each, and the friends section has one per
    // flattened row, possibly none.
    return section == kFriendsSection ? int(_flattenedRows().size()) : 1;
}

Size RGFriendListViewController::tiledLayoutViewSizeForTilesInSection(ZUICTiledLayoutView& view,
                                                                      int section) {
    if (_shouldShowSetupMessage())
        return view.frame().size;
    if (section == kHeaderSection)
        return {view.frame().size.width, kHeaderHeight};
    if (section == kSendSection)
        return {tileSize_.width, tileSize_.height + 12};
    return tileSize_;
}

WUEdgeInsets
RGFriendListViewController::tiledLayoutViewInsetsForTilesInSection(ZUICTiledLayoutView&,
                                                                   int section) {
    if (_shouldShowSetupMessage())
        return kMessageInsets;
    return section == kSendSection ? kSendInsets : kListInsets;
}

std::shared_ptr<ZUICTileView> RGFriendListViewController::messageTile(ZUICTiledLayoutView& view,
                                                                      JXIndexPath path) {
    auto tile = view.dequeueTileOfClass<RGTileView>(path);
    for (unsigned state : {0u, 1u, 2u})
        tile->setBackgroundColorForState(WUColor{1, 1, 1, 0.2}, state);
    const std::string message = _setupMessage().value_or("");
    const Size size = view.frame().size;
    // The room for the text is the view less the section insets and a further 10 each way. A view
    // of 156 by 170 leaves 156 - 4 - 10 = 142 by 170 - 40 - 10 = 120, and the attributes are
    // computed for that box.
    const Size box{size.width - kMessageInsets.left - kMessageInsets.right - 10,
                   size.height - kMessageInsets.top - kMessageInsets.bottom - 10};
    auto label = std::make_shared<WULabel>();
    label->setAttributedText(JXAttributedString(
        message, VGUIComputeAttributesToFitStringsInRectangle(
                     {message}, WUFont::systemFontOfSize(largeVariant() ? 16 : 15), box)));
    // 0 lifts the line limit, so the message can wrap.
    label->numberOfLines = 0;
    label->textAlignment = WUTextAlignment::Center;
    label->textColor = WUColor::white();
    tile->setContentView(label);
    setTileBackground(*tile, size);
    return tile;
}

std::shared_ptr<ZUICTileView>
RGFriendListViewController::tiledLayoutViewTileAtIndexPath(ZUICTiledLayoutView& view,
                                                           JXIndexPath path) {
    // Has to come first, since the message tile also arrives as section 0.
    if (_shouldShowSetupMessage())
        return messageTile(view, path);
    const int mode = displayContext_.displayMode;
    if (path.section == kHeaderSection) {
        auto header = view.dequeueTileOfClass<RGFriendSortHeaderView>(path);
        header->setSortHeaderTitle(RQDisplayModeToString(mode),
                                   RGFriendListDisplayStyle::titleColorForDisplayMode(mode));
        return header;
    }
    if (path.section == kSendSection) {
        auto send = view.dequeueTileOfClass<RGSendMessagesView>(path);
        // Set on each request, because a reused tile may still hold an older manager or demo flag.
        send->setFriendListManager(manager_);
        send->setIsDemoDataEnabled(demoDataEnabled_);
        return send;
    }
    auto tile = view.dequeueTileOfClass<RGFriendListTileView>(path);
    const auto rows = _flattenedRows();
    // The mode goes in before the friend, because setFriend builds its text and colours from it.
    tile->setDisplayMode(mode);
    if (size_t(path.row) < rows.size())
        tile->setFriend(rows[size_t(path.row)].friendRecord, rows[size_t(path.row)].snapshot);
    setTileBackground(*tile, tileSize_);
    return tile;
}

void RGFriendListViewController::tiledLayoutViewTappedCellAtIndexPath(ZUICTiledLayoutView&,
                                                                      JXIndexPath path) {
    // Taps on the message, the header and the send section are not handled here. A negative row is
    // turned away before the casts to size_t below.
    if (_shouldShowSetupMessage() || path.section != kFriendsSection || path.row < 0)
        return;
    const auto rows = _flattenedRows();
    // The rows are built afresh for the tap, so an index from an older, longer layout may lie past
    // the end.
    if (size_t(path.row) >= rows.size())
        return;
    const RQFriendListRow& row = rows[size_t(path.row)];
    // The wearer's own row opens nothing.
    if (row.friendRecord.isMe)
        return;
    // A friend without a snapshot still opens, with a default one in its place.
    RQFriendSnapshot snapshot = row.snapshot.value_or(RQFriendSnapshot{});
    auto detail = RGFriendDetailViewController::create(manager_, row.friendRecord,
                                                       std::move(snapshot), demoDataEnabled_);
    if (auto* nav = navigationController())
        nav->pushViewController(detail, true);
}

void RGFriendListViewController::scrollViewWillEndDragging(WUScrollView&, Point, Point* target) {
    // target is both input and output: the point where the scroll would come to rest is replaced
    // by the one the layout view returns for it.
    if (layoutView_ && target)
        *target = layoutView_->adjustTargetContentOffset(*target, 0);
}

} // namespace ringdial
