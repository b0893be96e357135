/*
 * Creates the table as the controller's own view and wires the controller in as its data source
 * and delegate.
 */
#include "platform/ui/toolkit/WUTableViewController.h"

#include "platform/ui/WUScreen.h"

namespace platform::ui {

const std::shared_ptr<ZUICTableView>& WUTableViewController::tableView() {
    // Asking for the view first gives loadView() the chance to fill tableView_, which starts out
    // null.
    view();
    return tableView_;
}

void WUTableViewController::loadView() {
    tableView_ = std::make_shared<ZUICTableView>(WUScreen::bounds(), style_);
    tableView_->autoresizingMask =
        WUViewAutoresizingFlexibleWidth | WUViewAutoresizingFlexibleHeight;
    // Needs the controller to be owned by a shared_ptr already, so the view can't be loaded from a
    // constructor.
    auto self = std::dynamic_pointer_cast<WUTableViewController>(shared_from_this());
    tableView_->dataSource = std::static_pointer_cast<WUTableViewDataSource>(self);
    tableView_->setDelegate(std::static_pointer_cast<WUTableViewDelegate>(self));
    setView(tableView_);
}

} // namespace platform::ui
