/*
 * Declares a screen that is its own picker delegate, table data source and table delegate. The
 * views come into being in loadView, while the choice lives as long as the controller. The answer
 * leaves through the weak delegate when a row is tapped.
 */
#pragma once

#include "activity/app/RGBirthdayChoice.h"
#include "activity/app/RGGSSetMetricTableViewControllerDelegate.h"
#include "platform/ui/WUViewController.h"
#include "platform/ui/fitness/VUDatePicker.h"
#include "platform/ui/toolkit/ZUICTableView.h"

#include <memory>
#include <optional>

namespace ringdial {

// The birthday on a date picker over "OK" and "Skip"; no day after the screen was made is
// taken.
class RGGSSetBirthdayViewController : public platform::ui::WUViewController,
                                      public platform::ui::VUDatePickerDelegate,
                                      public platform::ui::WUTableViewDataSource,
                                      public platform::ui::WUTableViewDelegate {
public:
    // These are the table's row indexes; tableViewNumberOfRowsInSection returns 2 to match.
    enum Row { OkRow = 0, SkipRow = 1 };

    RGGSSetBirthdayViewController();
    std::string className() const override { return "RGGSSetBirthdayViewController"; }
    bool prefersStatusBarHidden() const { return true; }
    void loadView() override;

    // No date starts thirty years back.
    void setPreloadedBirthday(const std::optional<platform::Date>& date);
    const std::optional<platform::Date>& birthday() const { return choice_.birthday(); }
    // Changes the stored choice alone and is not given the picker; setPreloadedBirthday passes
    // both.
    void setBirthday(std::optional<platform::Date> d) { choice_.setBirthday(std::move(d)); }
    const platform::Date& maxDate() const { return choice_.maxDate(); }
    // Needs the view loaded first, as does tableView(): both dereference pointers that loadView
    // fills.
    platform::ui::VUDatePicker& datePicker() { return *datePicker_; }
    platform::ui::ZUICTableView& tableView() { return *tableView_; }
    // Weak, so an open picker does not keep the form behind it alive.
    std::weak_ptr<RGGSSetMetricTableViewControllerDelegate> delegate;

    void datePickerDidSelectDate(platform::ui::VUDatePicker&, const platform::Date& date) override;
    int tableViewNumberOfRowsInSection(platform::ui::ZUICTableView&, int) override { return 2; }
    std::shared_ptr<platform::ui::WUTableViewCell>
    tableViewCellForRowAtIndexPath(platform::ui::ZUICTableView&,
                                   platform::ui::JXIndexPath) override;
    double tableViewHeightForRowAtIndexPath(platform::ui::ZUICTableView&,
                                            platform::ui::JXIndexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::ui::ZUICTableView&,
                                          platform::ui::JXIndexPath) override;

private:
    std::shared_ptr<platform::ui::VUDatePicker> datePicker_;
    std::shared_ptr<platform::ui::ZUICTableView> tableView_;
    // A plain member, so a birthday can be read or set before the picker exists.
    RGBirthdayChoice choice_;
};

} // namespace ringdial
