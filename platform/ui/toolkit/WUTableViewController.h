#pragma once

#include "platform/ui/WUViewController.h"
#include "platform/ui/toolkit/ZUICTableView.h"

#include <memory>

namespace platform::ui {

// A controller whose view is a table it feeds: subclasses answer the rows.
class WUTableViewController : public WUViewController,
                              public WUTableViewDataSource,
                              public WUTableViewDelegate {
public:
    explicit WUTableViewController(WUTableViewStyle style = WUTableViewStyle::Plain)
        : style_(style) {}
    std::string className() const override { return "WUTableViewController"; }

    // Made with the view: its data source and delegate are this controller.
    const std::shared_ptr<ZUICTableView>& tableView();
    void loadView() override;

    int tableViewNumberOfRowsInSection(ZUICTableView&, int) override { return 0; }
    std::shared_ptr<WUTableViewCell> tableViewCellForRowAtIndexPath(ZUICTableView&,
                                                                    JXIndexPath) override {
        return nullptr;
    }

private:
    WUTableViewStyle style_;
    std::shared_ptr<ZUICTableView> tableView_;
};

} // namespace platform::ui
