/*
 * Runs the personal metrics form: a prompt, five metric rows and a button that hands the collected
 * settings to the delegate. A tap on a metric row presents a picker preloaded from the settings
 * controller. A new value comes in through one of the setters, which writes it to the settings and
 * calls metricChanged to mark the row as answered and refresh the row and the button. The button
 * works once the five rows are answered, and skipping counts as an answer. Cells are built from
 * the settings and the loaded_ flags, so they can be made again at any time.
 */
#include "activity/app/RGGSMetricsTableViewController.h"

#include "activity/app/RGGSLabelCell.h"
#include "activity/app/RGGSMenuButtonCell.h"
#include "activity/app/RGGSMetricsHeightCell.h"
#include "activity/app/RGGSMetricsSexCell.h"
#include "activity/app/RGGSMetricsWeightCell.h"
#include "activity/app/RGGSMetricsWheelchairUseCell.h"
#include "activity/app/RGGSSetBirthdayViewController.h"
#include "activity/app/RGGSSetGoalButtonCell.h"
#include "activity/app/RGGSSetMetricTableViewController.h"
#include "activity/app/RGLocalizedFormat.h"
#include "activity/app/RGLocalizedString.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/health/VGUIActivityLevels.h"
#include "platform/health/VGUIFormattingManager.h"
#include "platform/health/VGUILocale.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/toolkit/ZUICAlertSheetController.h"

#include <cmath>

namespace ringdial {

using namespace platform::ui;
using platform::dispatch::MainQueue;

namespace {

// Height of the plain black header that separates the button from the metric rows.
constexpr double kSubmitHeaderHeight = 4;

bool largeVariant() {
    return WUScreen::zuic_deviceVariant() == 1;
}
std::string localized(const std::string& key) {
    return RGLocalizedString(key, key);
}
std::string skipText() {
    return localized("Skip");
}

} // namespace

RGGSMetricsTableViewController::RGGSMetricsTableViewController(
    std::shared_ptr<VGActivitySettingsController> settings)
    : settings_(std::move(settings)) {
    title = localized("Get Started");
    useImperialUnits_ = !VGUICurrentLocaleUsesMetricSystem();
    JXMassFormatter formatter;
    formatter.setForPersonMassUse(true);
    // Called for the unit it writes to localWeightUnit_; the returned text is dropped.
    formatter.unitStringFromKilograms(60, &localWeightUnit_);
    // A first estimate from the screen width; loadView repeats the test with the table's real
    // width.
    showBothLabels_ = labelsFitSideBySide(WUScreen::bounds().size.width);
    if (!settings_)
        return;
    // Values already stored go through the setters so that their rows count as answered. A missing
    // value is not passed on, since that would mark its row as skipped. The view is not loaded
    // yet, so metricChanged finds no cells and only raises the flag.
    if (settings_->dateOfBirth())
        setBirthday(platform::Date::fromSystemClock(*settings_->dateOfBirth()));
    if (settings_->biologicalSex() != VTBiologicalSexNotSet)
        setBiologicalSex(settings_->biologicalSex());
    if (settings_->height())
        setHeight(settings_->height());
    if (settings_->weight())
        setWeight(settings_->weight());
    if (settings_->wheelchairUse() != VTWheelchairUseNotSet)
        setWheelchairUse(settings_->wheelchairUse());
}

void RGGSMetricsTableViewController::loadView() {
    ZUICTableViewController::loadView();
    showBothLabels_ = labelsFitSideBySide(tableView()->bounds().size.width);
}

// "Sex" and "Skip" side by side in the row's width, less its insets.
bool RGGSMetricsTableViewController::labelsFitSideBySide(double tableWidth) const {
    WULabel title, value;
    title.font = WUFont::systemFontOfSize(largeVariant() ? 16 : 15);
    title.setText(localized("Sex"));
    value.font = WUFont::systemFontOfSize(largeVariant() ? 13 : 12);
    value.setText(skipText());
    title.sizeToFit();
    value.sizeToFit();
    // The 14 is the inset of 7 on both sides and the 5 is the gap between the labels, as in
    // RGGSMenuButtonCell. A table 200 wide leaves 181 for the two texts. The fonts above must
    // match that cell's as well.
    return title.bounds().size.width + value.bounds().size.width <= tableWidth - 14 - 5;
}

// A flag says that the row was answered, not that it has a value: a setter given nullopt raises it
// too.
bool RGGSMetricsTableViewController::haveAllData() const {
    for (bool loaded : loaded_)
        if (!loaded)
            return false;
    return true;
}

std::string RGGSMetricsTableViewController::titleOfRow(int row) const {
    // The row number is the index here, so the keys must stay in the order of the rows.
    static const char* const keys[] = {"Sex", "Age", "Weight", "Height", "WHEELCHAIR_USE"};
    return row >= 0 && row < 5 ? localized(keys[row]) : std::string();
}

// The result has three meanings: nullopt for a row not answered yet, which keeps its unset look,
// "Skip" for one answered without a value, and otherwise the value as text.
std::optional<std::string> RGGSMetricsTableViewController::displayText(int row) const {
    if (!settings_)
        return std::nullopt;
    switch (row) {
    case SexRow: {
        if (!loaded_[row])
            return std::nullopt;
        switch (settings_->biologicalSex()) {
        case VTBiologicalSexNotSet:
            return skipText();
        case VTBiologicalSexFemale:
            return localized("Female");
        case VTBiologicalSexMale:
            return localized("Male");
        case VTBiologicalSexOther:
            return localized("Other");
        default:
            // A sex outside the known ones gives an empty text, which the cell still treats as a
            // set value.
            return std::string();
        }
    }
    case AgeRow:
        // Unlike the other rows, this one looks at the value before the flag, so a stored birthday
        // shows as an age even if the row is not marked as answered.
        if (settings_->dateOfBirth())
            return VGUIFormattingManager::stringWithNumber(
                VGAgeInYearsForDateOfBirth(*settings_->dateOfBirth()), 1);
        return loaded_[row] ? std::optional<std::string>(skipText()) : std::nullopt;
    case WeightRow: {
        if (!loaded_[row])
            return std::nullopt;
        if (!settings_->weight())
            return skipText();
        double value;
        std::string unit;
        if (localWeightUnit_ == JXMassFormatterUnitPound) {
            // Pounds are rounded to a whole number before formatting: 70 kg is about 154.3 lb and
            // becomes 154. Stones and kilograms go to the formatter unrounded.
            value = std::round(settings_->weight()->doubleValueForUnit(VTUnit::poundUnit()));
            unit = "lb";
        } else if (localWeightUnit_ == JXMassFormatterUnitStone) {
            value = settings_->weight()->doubleValueForUnit(VTUnit::stoneUnit());
            unit = "st";
        } else {
            value = settings_->weight()->doubleValueForUnit(VTUnit::kilogramUnit());
            unit = "kg";
        }
        return RGLocalizedFormat::fill(
            "%@ %@", {VGUIFormattingManager::stringWithNumber(value, 1), localized(unit)});
    }
    case HeightRow:
        if (!loaded_[row])
            return std::nullopt;
        if (!settings_->height())
            return skipText();
        // The same style numbers as in RGGSMetricsHeightCell, 1 for imperial and 2 for metric, so
        // the row reads like the wheel.
        return VGUIFormattingManager::localizedStringWithPersonHeight(*settings_->height(),
                                                                      useImperialUnits_ ? 1 : 2);
    case WheelchairRow:
        if (!loaded_[row])
            return std::nullopt;
        if (settings_->wheelchairUse() == VTWheelchairUseNotSet)
            return skipText();
        return VGUIWheelchairUseDisplayString(settings_->wheelchairUse());
    default:
        return std::nullopt;
    }
}

void RGGSMetricsTableViewController::metricChanged(int row) {
    // Must come first, because displayText and haveAllData both read the flag. Without it a first
    // answer would still show as unset and the button would lag one answer behind.
    loaded_[row] = true;
    // There may be no cell, as when the view is not loaded. Nothing is lost then, since a cell
    // built later takes its text from displayText.
    if (auto* cell = metricCell(row))
        cell->setMetricsValue(displayText(row));
    if (auto* submit = submitButtonCell())
        submit->setEnabled(haveAllData());
}

void RGGSMetricsTableViewController::setBirthday(const std::optional<platform::Date>& birthday) {
    // The date counts seconds from its own reference point, so the offset is added to get seconds
    // since the Unix epoch, which the system clock uses. A date at the reference point, 0 seconds,
    // becomes the offset itself. The sum is a double and is cut to the clock's tick.
    if (birthday)
        settings_->setDateOfBirth(std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::duration<double>(birthday->secondsSinceReference() +
                                              platform::Date::kUnixToReferenceOffset))));
    else
        settings_->setDateOfBirth(std::nullopt);
    metricChanged(AgeRow);
}
void RGGSMetricsTableViewController::setBiologicalSex(VTBiologicalSex sex) {
    settings_->setBiologicalSex(sex);
    metricChanged(SexRow);
}
void RGGSMetricsTableViewController::setWeight(const std::optional<VTQuantity>& weight) {
    settings_->setWeight(weight);
    metricChanged(WeightRow);
}
void RGGSMetricsTableViewController::setHeight(const std::optional<VTQuantity>& height) {
    settings_->setHeight(height);
    metricChanged(HeightRow);
}
void RGGSMetricsTableViewController::setWheelchairUse(VTWheelchairUse use) {
    settings_->setWheelchairUse(use);
    metricChanged(WheelchairRow);
}

// The crown goes back to the form's rows.
void RGGSMetricsTableViewController::dismiss() {
    // Held weakly because the form may be gone when the animation ends; lock() then gives null,
    // the cast keeps it null and the block does nothing.
    std::weak_ptr<WUViewController> weak = weak_from_this();
    dismissViewControllerAnimated(true, [weak] {
        if (auto form = std::static_pointer_cast<RGGSMetricsTableViewController>(weak.lock()))
            form->tableView()->becomeFirstResponder();
    });
}

void RGGSMetricsTableViewController::viewDidAppear(bool animated) {
    ZUICTableViewController::viewDidAppear(animated);
    tableView()->becomeFirstResponder();
}

void RGGSMetricsTableViewController::setGoal() {
    // Checked here as well as on the button, because a tap on the button's row calls this method
    // directly, whether or not the button is enabled.
    if (!haveAllData())
        return;
    if (auto d = delegate_.lock())
        d->viewControllerDidCollectActivitySettings(*this, settings_);
}

RGGSMenuButtonCell* RGGSMetricsTableViewController::metricCell(int row) const {
    // Asked before the table is touched, since the constructor gets here through metricChanged
    // before there is a view.
    if (!isViewLoaded())
        return nullptr;
    auto* self = const_cast<RGGSMetricsTableViewController*>(this);
    // Gives null both when the table has no cell for the row and when the cell is of another
    // class, so callers must test the result.
    return dynamic_cast<RGGSMenuButtonCell*>(
        self->tableView()->cellForRowAtIndexPath({MetricSection, row}).get());
}

RGGSSetGoalButtonCell* RGGSMetricsTableViewController::submitButtonCell() const {
    if (!isViewLoaded())
        return nullptr;
    auto* self = const_cast<RGGSMetricsTableViewController*>(this);
    return dynamic_cast<RGGSSetGoalButtonCell*>(
        self->tableView()->cellForRowAtIndexPath({SubmitSection, 0}).get());
}

int RGGSMetricsTableViewController::tableViewNumberOfRowsInSection(ZUICTableView&, int section) {
    return section == MetricSection ? 5 : 1;
}

std::shared_ptr<WUTableViewCell>
RGGSMetricsTableViewController::tableViewCellForRowAtIndexPath(ZUICTableView&, JXIndexPath path) {
    if (path.section == LabelSection) {
        auto cell = std::make_shared<RGGSLabelCell>(WUTableViewCellStyle::Default, "Label");
        cell->setText(localized("Provide a little information about yourself:"));
        return cell;
    }
    if (path.section == MetricSection) {
        auto cell = std::make_shared<RGGSMenuButtonCell>(WUTableViewCellStyle::Default, "MTC");
        cell->setTitle(titleOfRow(path.row));
        // Without a text the cell is left as its constructor made it, with the unset value
        // showing.
        if (auto text = displayText(path.row))
            cell->setMetricsValue(text);
        cell->setShowBothLabels(showBothLabels_);
        return cell;
    }
    auto cell = std::make_shared<RGGSSetGoalButtonCell>(WUTableViewCellStyle::Default, "Submit");
    cell->setGoalButton()->addTarget(
        this, [this](WUControl&, unsigned) { setGoal(); }, WUControlEventTouchUpInside);
    // A new button cell takes its state from the flags, so it is right even if answers came in
    // before the cell existed.
    cell->setEnabled(haveAllData());
    return cell;
}

double RGGSMetricsTableViewController::tableViewHeightForRowAtIndexPath(ZUICTableView& table,
                                                                        JXIndexPath path) {
    const double width = table.bounds().size.width;
    if (path.section == LabelSection) {
        // A temporary cell does the measuring. Its text must be the one used in
        // tableViewCellForRowAtIndexPath, or the row height will not fit.
        RGGSLabelCell cell;
        cell.setText(localized("Provide a little information about yourself:"));
        return cell.labelSizeThatFitsWidth(width).height;
    }
    if (path.section == MetricSection)
        return RGGSMenuButtonCell::preferredHeightForTitle(titleOfRow(path.row), width,
                                                           showBothLabels_);
    // The same two heights as the base of a one-line metric row, so the button row lines up with
    // them.
    return largeVariant() ? 47.5 : 41.5;
}

double RGGSMetricsTableViewController::tableViewHeightForHeaderInSection(ZUICTableView&,
                                                                         int section) {
    return section == SubmitSection ? kSubmitHeaderHeight : 0;
}

std::shared_ptr<WUView>
RGGSMetricsTableViewController::tableViewViewForHeaderInSection(ZUICTableView&, int section) {
    if (section != SubmitSection)
        return nullptr;
    auto header = std::make_shared<WUView>();
    header->setBackgroundColor(WUColor::black());
    return header;
}

void RGGSMetricsTableViewController::tableViewDidSelectRowAtIndexPath(ZUICTableView&,
                                                                      JXIndexPath path) {
    if (path.section == MetricSection)
        presentPicker(path.row);
    // The table takes the touches on its rows: a tap on the Continue row is the button's.
    if (path.section == SubmitSection)
        setGoal();
}

void RGGSMetricsTableViewController::presentPicker(int row) {
    std::shared_ptr<WUViewController> picker;
    // shared_from_this needs the form to be owned by a shared_ptr already; otherwise it throws.
    auto self = std::static_pointer_cast<RGGSMetricsTableViewController>(shared_from_this());
    // Shares ownership with self but points at the delegate interface, the form the pickers take.
    std::shared_ptr<RGGSSetMetricTableViewControllerDelegate> asDelegate(self, this);
    if (row == AgeRow) {
        auto birthday = std::make_shared<RGGSSetBirthdayViewController>();
        birthday->setPreloadedBirthday(
            settings_->dateOfBirth()
                ? std::optional<platform::Date>(
                      platform::Date::fromSystemClock(*settings_->dateOfBirth()))
                : std::nullopt);
        birthday->delegate = asDelegate;
        picker = birthday;
    } else {
        auto screen = std::make_shared<RGGSSetMetricTableViewController>();
        // Set before the picker cell is asked for, because the metric decides which kind of cell
        // the screen has. The casts below then find that kind and preload it.
        screen->setMetricSelected(row);
        auto* cell = screen->pickerCell().get();
        // The weight and height cells also get the sex, to choose a starting value when none is
        // stored. A missing height, for example, starts the metric wheel at 162 for female and at
        // 175 otherwise.
        const VTBiologicalSex sex = settings_->biologicalSex();
        if (auto* c = dynamic_cast<RGGSMetricsSexCell*>(cell))
            c->setPreloadedSex(sex);
        else if (auto* c = dynamic_cast<RGGSMetricsWeightCell*>(cell))
            c->setPreloadedWeight(settings_->weight(), sex);
        else if (auto* c = dynamic_cast<RGGSMetricsHeightCell*>(cell))
            c->setPreloadedHeight(settings_->height(), sex);
        else if (auto* c = dynamic_cast<RGGSMetricsWheelchairUseCell*>(cell))
            c->setPreloadedWheelchairUse(settings_->wheelchairUse());
        screen->delegate = asDelegate;
        picker = screen;
    }
    const bool explain = row == WheelchairRow && !hasShownWheelchairDescription_;
    std::weak_ptr<RGGSMetricsTableViewController> weak = self;
    // Presenting waits for a later turn of the main queue, after the row's selection callback has
    // returned. The block holds the picker strongly, as nothing else may own it yet, but the form
    // only weakly, so a form that is gone presents nothing.
    MainQueue::shared()->async([weak, picker, explain] {
        auto form = weak.lock();
        if (!form)
            return;
        // The explanation waits for the completion block, because it is presented over the picker,
        // which must be on screen first.
        form->presentViewController(picker, true, [weak, picker, explain] {
            auto f = weak.lock();
            if (f && explain)
                f->showWheelchairDescription(picker);
        });
    });
}

void RGGSMetricsTableViewController::showWheelchairDescription(
    const std::shared_ptr<WUViewController>& over) {
    std::weak_ptr<WUViewController> weak = weak_from_this();
    auto ok = ZUICAlertSheetAction::actionWithTitle(
        localized("OK"), ZUICAlertSheetAction::Style::Default, [weak](ZUICAlertSheetAction&) {
            // The flag is raised by the OK action and not when the sheet appears, so the
            // explanation comes back on the next visit to the wheelchair row until it has been
            // confirmed.
            if (auto form = std::static_pointer_cast<RGGSMetricsTableViewController>(weak.lock()))
                form->hasShownWheelchairDescription_ = true;
        });
    auto sheet = ZUICAlertSheetController::alertSheetControllerWithActions(
        {ok}, localized("WHEELCHAIR_USE_DESCRIPTION"), 0);
    // Presented from the picker and not from the form, which is already presenting the picker.
    over->presentViewController(sheet, true);
}

} // namespace ringdial
