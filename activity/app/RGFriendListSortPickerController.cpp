/*
 * Presents the valid sort modes as a table and reports the pick to a delegate. The modes are
 * gathered once, in the constructor, and row numbers index that list from then on. A pick goes to
 * the delegate first and then dismisses the picker, while a tap on the status bar title dismisses
 * it with no report. The mode in use is read through a pointer to the presenter's display context,
 * so it is the current one at each read.
 */
#include "activity/app/RGFriendListSortPickerController.h"

#include "activity/app/RGLocalizedString.h"
#include "platform/app/WUApplication.h"
#include "platform/health/RQFriendStrings.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/ZUICStatusBarItem.h"
#include "platform/ui/toolkit/ZUICTableViewCell.h"

namespace ringdial {

using namespace platform::ui;

RGFriendListSortPickerController::RGFriendListSortPickerController(
    std::shared_ptr<RQFriendListSectionManager> manager,
    const RQFriendListDisplayContext* displayContext)
    : ZUICTableViewController(WUTableViewStyle::Plain), manager_(std::move(manager)),
      displayContext_(displayContext) {
    // Without a manager or a context the list stays empty and the table shows no rows. Otherwise
    // the rows keep the order in which the manager enumerates the modes.
    if (manager_ && displayContext_)
        manager_->enumerateValidDisplayModesForFilter(
            displayContext_->displayFilter, [this](int mode) { visibleModes_.push_back(mode); });
}

RGFriendListSortPickerController::~RGFriendListSortPickerController() {
    // Zero means viewDidLoad never ran and nothing was registered.
    if (titleTapObserver_)
        platform::notify::NotificationCenter::defaultCenter().removeObserver(titleTapObserver_);
}

void RGFriendListSortPickerController::loadView() {
    ZUICTableViewController::loadView();
    tableView()->registerClass<ZUICTableViewCell>(kCellIdentifier);
}

void RGFriendListSortPickerController::viewDidLoad() {
    ZUICTableViewController::viewDidLoad();
    auto& item = zuic_applicationStatusBarItem();
    item.title = RGLocalizedString("Cancel", "Cancel");
    item.titleColor = WUColor::white();
    item.interactiveTitle = true;
    // The notification centre holds the closure until the destructor removes it, so a strong
    // pointer here would keep the picker alive and that destructor would never run.
    std::weak_ptr<WUViewController> weak = weak_from_this();
    titleTapObserver_ = platform::notify::NotificationCenter::defaultCenter().addObserver(
        ZUICStatusBarTitleTappedNotification, [weak](const platform::Dictionary&) {
            if (auto self = std::static_pointer_cast<RGFriendListSortPickerController>(weak.lock()))
                self->_cancelButtonPressed();
        });
}

void RGFriendListSortPickerController::viewWillLayoutSubviews() {
    ZUICTableViewController::viewWillLayoutSubviews();
    // A layout pass during dismissal leaves the table's frame as it is.
    if (isBeingDismissed())
        return;
    // The table starts below the status bar, whatever frame it was presented in.
    const auto* app = platform::app::WUApplication::sharedApplication();
    // With no application object the bar counts as 0 and the table takes the full height. With a
    // bar of 20 on a screen 195 high, the table starts at 20 and is 175 high.
    const double bar = app ? app->statusBarFrame().size.height : 0;
    auto& table = *tableView();
    Rect frame = table.frame();
    frame.origin.y = bar;
    frame.size.height = WUScreen::bounds().size.height - bar;
    table.setFrame(frame);
}

void RGFriendListSortPickerController::_cancelButtonPressed() {
    dismissViewControllerAnimated(true);
}

int RGFriendListSortPickerController::tableViewNumberOfRowsInSection(ZUICTableView&, int) {
    return int(visibleModes_.size());
}

std::shared_ptr<WUTableViewCell>
RGFriendListSortPickerController::tableViewCellForRowAtIndexPath(ZUICTableView& table,
                                                                 JXIndexPath path) {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier, path);
    // The row is checked before it is used as an index; one past the end gets its cell back
    // without text or pill.
    if (!cell || size_t(path.row) >= visibleModes_.size())
        return cell;
    const int mode = visibleModes_[size_t(path.row)];
    cell->textLabel().setText(RQDisplayModeToString(mode));
    const bool current = displayContext_ && mode == displayContext_->displayMode;
    // Text, pill and touch flag are set on each pass in both cases, since a reused cell may come
    // from the row that was dimmed.
    auto pill = std::make_shared<WUView>();
    pill->setBackgroundColor(
        WUColor{kPillColorWhite, kPillColorWhite, kPillColorWhite, current ? 0.5 : 1.0});
    cell->setBackgroundView(pill);
    cell->userInteractionEnabled = !current;
    return cell;
}

void RGFriendListSortPickerController::tableViewDidSelectRowAtIndexPath(ZUICTableView&,
                                                                        JXIndexPath path) {
    if (size_t(path.row) >= visibleModes_.size())
        return;
    const int mode = visibleModes_[size_t(path.row)];
    // The mode in use takes no touches; a pick of it changes nothing.
    if (displayContext_ && mode == displayContext_->displayMode)
        return;
    // The delegate hears of the pick before the dismissal starts, so the list behind can already
    // be re-sorted when it comes into view.
    if (delegate_)
        delegate_->sortPickerControllerDidSelectDisplayMode(*this, mode);
    std::weak_ptr<ZUICTableView> weakTable = tableView();
    // The row is deselected only once the picker has gone. The weak pointer lets the table be
    // freed in the meantime.
    dismissViewControllerAnimated(true, [weakTable, path] {
        if (auto t = weakTable.lock())
            t->deselectRowAtIndexPath(path, false);
    });
}

} // namespace ringdial
