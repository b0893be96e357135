#pragma once

#include "platform/ui/toolkit/WUTableViewController.h"

namespace platform::ui {

// The toolkit's table controller: a black, unseparated table that takes the crown.
class ZUICTableViewController : public WUTableViewController {
public:
    explicit ZUICTableViewController(WUTableViewStyle style = WUTableViewStyle::Plain)
        : WUTableViewController(style) {}
    std::string className() const override { return "ZUICTableViewController"; }

    void loadView() override {
        WUTableViewController::loadView();
        tableView()->setBackgroundColor(WUColor::black());
        tableView()->separatorStyle = WUTableViewCellSeparatorStyle::None;
        tableView()->zuic_setCrownInputScrollDirection(
            WUScrollView::kCrownInputScrollDirectionVertical);
    }
};

} // namespace platform::ui
