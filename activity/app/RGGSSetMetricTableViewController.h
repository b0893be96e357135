/*
 * Declares a modal table controller that holds a selected metric, the cell used to enter it and a
 * weak link to the delegate that receives the result. The metric and the cell belong together,
 * because the value is read by casting the cell to the type that the metric calls for.
 */
#pragma once

#include "activity/app/RGGSSetMetricTableViewControllerDelegate.h"
#include "platform/ui/toolkit/WUTableViewCell.h"
#include "platform/ui/toolkit/WUTableViewController.h"

#include <memory>

namespace ringdial {

// One metric's wheel over "OK" and "Skip", shown modally by the personal metrics form.
class RGGSSetMetricTableViewController : public platform::ui::WUTableViewController {
public:
    enum Metric { Sex = 0, Birthday = 1, Weight = 2, Height = 3, WheelchairUse = 4 };
    // The row count below is a literal 3 and has to change along with this list.
    enum Row { PickerRow = 0, OkRow = 1, SkipRow = 2 };

    std::string className() const override { return "RGGSSetMetricTableViewController"; }
    bool prefersStatusBarHidden() const { return true; }

    // The first call makes the metric's wheel cell; later ones keep it.
    void setMetricSelected(int metric);
    int metricSelected() const { return metricSelected_; }
    const std::shared_ptr<platform::ui::WUTableViewCell>& pickerCell() const { return pickerCell_; }
    // A cell set before setMetricSelected is kept, since that method builds one only when there is
    // none.
    void setPickerCell(std::shared_ptr<platform::ui::WUTableViewCell> cell) {
        pickerCell_ = std::move(cell);
    }
    // Weak, so the picker does not keep its delegate alive.
    std::weak_ptr<RGGSSetMetricTableViewControllerDelegate> delegate;

    void viewDidLoad() override;
    int tableViewNumberOfRowsInSection(platform::ui::ZUICTableView&, int) override { return 3; }
    std::shared_ptr<platform::ui::WUTableViewCell>
    tableViewCellForRowAtIndexPath(platform::ui::ZUICTableView&,
                                   platform::ui::JXIndexPath) override;
    double tableViewHeightForRowAtIndexPath(platform::ui::ZUICTableView&,
                                            platform::ui::JXIndexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::ui::ZUICTableView&,
                                          platform::ui::JXIndexPath) override;

private:
    void deliver(bool skipped);

    // -1 matches no Metric: until one is selected, deliver sends no value and only dismisses.
    int metricSelected_ = -1;
    std::shared_ptr<platform::ui::WUTableViewCell> pickerCell_;
};

} // namespace ringdial
