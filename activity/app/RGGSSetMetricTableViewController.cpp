/*
 * Runs a three-row table that asks for one body metric: a wheel cell on top, then a confirm row
 * and a skip row. setMetricSelected records the metric and builds the matching cell, the table
 * callbacks show it, and a tap on either button row goes through deliver. There the selected
 * metric decides which cell type is read and which delegate setter gets the value, after which the
 * delegate is told to dismiss.
 */
#include "activity/app/RGGSSetMetricTableViewController.h"

#include "activity/app/RGGSButtonCell.h"
#include "activity/app/RGGSMetricsBirthdayCell.h"
#include "activity/app/RGGSMetricsHeightCell.h"
#include "activity/app/RGGSMetricsSexCell.h"
#include "activity/app/RGGSMetricsWeightCell.h"
#include "activity/app/RGGSMetricsWheelchairUseCell.h"
#include "activity/app/RGLocalizedString.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/toolkit/ZUICTableView.h"

namespace ringdial {

using namespace platform::ui;

namespace {

bool largeVariant() {
    return WUScreen::zuic_deviceVariant() == 1;
}

// An unknown metric gives null, which leaves the picker row blank and makes deliver send no value.
std::shared_ptr<WUTableViewCell> cellForMetric(int metric) {
    switch (metric) {
    case RGGSSetMetricTableViewController::Sex:
        return RGGSMetricsCell::make<RGGSMetricsSexCell>();
    case RGGSSetMetricTableViewController::Birthday:
        return RGGSMetricsBirthdayCell::make();
    case RGGSSetMetricTableViewController::Weight:
        return RGGSMetricsCell::make<RGGSMetricsWeightCell>();
    case RGGSSetMetricTableViewController::Height:
        return RGGSMetricsCell::make<RGGSMetricsHeightCell>();
    case RGGSSetMetricTableViewController::WheelchairUse:
        return RGGSMetricsCell::make<RGGSMetricsWheelchairUseCell>();
    default:
        return nullptr;
    }
}

// The key doubles as the English fallback, so a bundle without the string still gives a readable
// title.
std::shared_ptr<WUTableViewCell> buttonRow(const std::string& key) {
    auto cell = std::make_shared<RGGSButtonCell>();
    cell->textLabel().setText(RGLocalizedString(key, key));
    cell->textLabel().textAlignment = WUTextAlignment::Center;
    return cell;
}

} // namespace

void RGGSSetMetricTableViewController::setMetricSelected(int metric) {
    metricSelected_ = metric;
    if (pickerCell_)
        return;
    pickerCell_ = cellForMetric(metric);
    if (pickerCell_)
        pickerCell_->selectionStyle = WUTableViewCellSelectionStyle::None;
}

void RGGSSetMetricTableViewController::viewDidLoad() {
    view()->setBackgroundColor(WUColor::black());
    // The rows fit the screen; a table that does not scroll would not take taps either.
    tableView()->separatorStyle = WUTableViewCellSeparatorStyle::None;
}

std::shared_ptr<WUTableViewCell>
RGGSSetMetricTableViewController::tableViewCellForRowAtIndexPath(ZUICTableView&, JXIndexPath path) {
    // The table is handed a cell for this row even when there is no wheel, so an empty one stands
    // in.
    if (path.row == PickerRow)
        return pickerCell_ ? pickerCell_ : std::make_shared<WUTableViewCell>();
    return buttonRow(path.row == OkRow ? "OK" : "Skip");
}

double RGGSSetMetricTableViewController::tableViewHeightForRowAtIndexPath(ZUICTableView&,
                                                                          JXIndexPath path) {
    // Together the rows take 98 + 2 * 48.5 = 195 on the large variant and 85 + 2 * 43 = 171
    // otherwise.
    if (path.row == PickerRow)
        return largeVariant() ? 98 : 85;
    return largeVariant() ? 48.5 : 43;
}

void RGGSSetMetricTableViewController::tableViewDidSelectRowAtIndexPath(ZUICTableView& table,
                                                                        JXIndexPath path) {
    // A tap on the wheel row delivers nothing and only loses its highlight below.
    if (path.row == OkRow || path.row == SkipRow)
        deliver(path.row == SkipRow);
    table.deselectRowAtIndexPath(path, true);
}

// The metric's value from its wheel, or nothing when skipped; then the form closes this.
void RGGSSetMetricTableViewController::deliver(bool skipped) {
    // The delegate is held weakly; once it is gone there is nobody to take a value or to dismiss,
    // so this ends without either.
    auto d = delegate.lock();
    if (!d)
        return;
    switch (metricSelected_) {
    case Sex: {
        // A missing cell, or one of another type, makes the cast null and is delivered like a
        // skip. The other metrics follow the same pattern.
        auto* cell = dynamic_cast<RGGSMetricsSexCell*>(pickerCell_.get());
        d->setBiologicalSex(skipped || !cell ? VTBiologicalSexNotSet : cell->biologicalSex());
        break;
    }
    case Birthday: {
        auto* cell = dynamic_cast<RGGSMetricsBirthdayCell*>(pickerCell_.get());
        d->setBirthday(skipped || !cell ? std::nullopt : cell->birthday());
        break;
    }
    case Weight: {
        auto* cell = dynamic_cast<RGGSMetricsWeightCell*>(pickerCell_.get());
        d->setWeight(skipped || !cell ? std::nullopt : cell->weight());
        break;
    }
    case Height: {
        auto* cell = dynamic_cast<RGGSMetricsHeightCell*>(pickerCell_.get());
        d->setHeight(skipped || !cell ? std::nullopt : cell->height());
        break;
    }
    case WheelchairUse: {
        auto* cell = dynamic_cast<RGGSMetricsWheelchairUseCell*>(pickerCell_.get());
        d->setWheelchairUse(skipped || !cell ? VTWheelchairUseNotSet : cell->wheelchairUse());
        break;
    }
    default:
        break;
    }
    d->dismiss();
}

} // namespace ringdial
