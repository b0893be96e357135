/*
 * Lays out the set-up form as a table of three sections, the middle one with a row for each of
 * five metrics. Pickers answer through the overridden setters; the birthday screen, for one, calls
 * setBirthday and then dismiss on its delegate. The settings controller is shared with whoever
 * made the form. The delegate is held weakly and receives the form together with a settings
 * controller.
 */
#pragma once

#include "activity/app/RGGSSetMetricTableViewControllerDelegate.h"
#include "platform/health/JXMassFormatter.h"
#include "platform/health/VGActivitySettingsController.h"
#include "platform/ui/toolkit/ZUICTableViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace ringdial {

class RGGSMetricsTableViewController;
class RGGSMenuButtonCell;
class RGGSSetGoalButtonCell;

// Told when the personal metrics form holds all it asks for.
class RGActivitySetupDelegate {
public:
    virtual ~RGActivitySetupDelegate() = default;
    virtual void viewControllerDidCollectActivitySettings(
        RGGSMetricsTableViewController& form,
        const std::shared_ptr<VGActivitySettingsController>& settings) = 0;
};

// The personal metrics form of set-up: sex, age, weight, height and wheelchair use, each set
// or skipped on its picker; "Continue" once all five are. Values go to the settings
// controller only; the root flow commits it.
class RGGSMetricsTableViewController : public platform::ui::ZUICTableViewController,
                                       public RGGSSetMetricTableViewControllerDelegate {
public:
    // The values are the table's section indexes, so they must run from 0 without gaps and match
    // the 3 that numberOfSectionsInTableView returns.
    enum Section { LabelSection = 0, MetricSection = 1, SubmitSection = 2 };
    // Row indexes inside MetricSection. There are five, as many as loaded_ has slots, so a new
    // metric means a longer array as well.
    enum MetricRow { SexRow = 0, AgeRow = 1, WeightRow = 2, HeightRow = 3, WheelchairRow = 4 };

    // Keeps a share in the settings, so what the form writes is seen by every other holder of the
    // same controller.
    explicit RGGSMetricsTableViewController(std::shared_ptr<VGActivitySettingsController> settings);
    std::string className() const override { return "RGGSMetricsTableViewController"; }
    bool prefersStatusBarHidden() const { return false; }
    // Held weakly, so the form does not keep its delegate alive and has to lock the pointer before
    // each call.
    void setDelegate(std::weak_ptr<RGActivitySetupDelegate> d) { delegate_ = std::move(d); }
    const std::shared_ptr<VGActivitySettingsController>& settingsController() const {
        return settings_;
    }
    bool haveAllData() const;
    bool showBothLabels() const { return showBothLabels_; }
    bool hasShownWheelchairDescription() const { return hasShownWheelchairDescription_; }
    // The "Continue" button.
    void setGoal();

    // An empty value means skipped: the birthday screen sends nullopt for its "Skip" row, even if
    // a date was picked before.
    void setBirthday(const std::optional<platform::Date>& birthday) override;
    void setBiologicalSex(VTBiologicalSex sex) override;
    void setWeight(const std::optional<VTQuantity>& weight) override;
    void setHeight(const std::optional<VTQuantity>& height) override;
    // No optional is needed here, since the enum has VTWheelchairUseNotSet for a missing answer.
    void setWheelchairUse(VTWheelchairUse use) override;
    // The birthday screen calls this right after handing over its value, so the answer has arrived
    // before the picker goes.
    void dismiss() override;

    // The visible cells, or null.
    RGGSMenuButtonCell* metricCell(int row) const;
    RGGSSetGoalButtonCell* submitButtonCell() const;
    // What a metric's row shows; nothing leaves it at "SET".
    std::optional<std::string> displayText(int row) const;

    void loadView() override;
    void viewDidAppear(bool animated) override;
    int numberOfSectionsInTableView(platform::ui::ZUICTableView&) override { return 3; }
    int tableViewNumberOfRowsInSection(platform::ui::ZUICTableView&, int section) override;
    std::shared_ptr<platform::ui::WUTableViewCell>
    tableViewCellForRowAtIndexPath(platform::ui::ZUICTableView&,
                                   platform::ui::JXIndexPath) override;
    double tableViewHeightForRowAtIndexPath(platform::ui::ZUICTableView&,
                                            platform::ui::JXIndexPath) override;
    double tableViewHeightForHeaderInSection(platform::ui::ZUICTableView&, int section) override;
    std::shared_ptr<platform::ui::WUView>
    tableViewViewForHeaderInSection(platform::ui::ZUICTableView&, int section) override;
    void tableViewDidSelectRowAtIndexPath(platform::ui::ZUICTableView&,
                                          platform::ui::JXIndexPath) override;

private:
    bool labelsFitSideBySide(double tableWidth) const;
    std::string titleOfRow(int row) const;
    void metricChanged(int row);
    void presentPicker(int row);
    void showWheelchairDescription(const std::shared_ptr<platform::ui::WUViewController>& over);

    std::shared_ptr<VGActivitySettingsController> settings_;
    std::weak_ptr<RGActivitySetupDelegate> delegate_;
    // One flag for each metric, all off at the start. A skipped birthday arrives as nullopt, just
    // like one never asked for, so the value alone cannot show that the row was answered.
    bool loaded_[5] = {false, false, false, false, false};
    bool useImperialUnits_ = false;
    // Kilograms until another unit is stored, the same start as the weight cell's own unit.
    JXMassFormatterUnit localWeightUnit_ = JXMassFormatterUnitKilogram;
    bool showBothLabels_ = true;
    bool hasShownWheelchairDescription_ = false;
};

} // namespace ringdial
