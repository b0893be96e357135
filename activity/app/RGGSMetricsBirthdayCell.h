#pragma once

#include "activity/app/RGBirthdayChoice.h"
#include "platform/foundation/Date.h"
#include "platform/ui/WULabel.h"
#include "platform/ui/fitness/VUDatePicker.h"
#include "platform/ui/toolkit/WUTableViewCell.h"

#include <memory>
#include <optional>

namespace ringdial {

// The wearer's birthday on a date picker; no day after the cell was made is taken.
class RGGSMetricsBirthdayCell : public platform::ui::WUTableViewCell,
                                public platform::ui::VUDatePickerDelegate {
public:
    static std::shared_ptr<RGGSMetricsBirthdayCell> make();
    RGGSMetricsBirthdayCell();
    std::string className() const override { return "RGGSMetricsBirthdayCell"; }

    const std::optional<platform::Date>& birthday() const { return choice_.birthday(); }
    void setBirthday(std::optional<platform::Date> d) { choice_.setBirthday(std::move(d)); }
    const platform::Date& maxDate() const { return choice_.maxDate(); }
    // No date starts thirty years back.
    void setPreloadedBirthday(const std::optional<platform::Date>& date);
    platform::ui::VUDatePicker& datePicker() { return *datePicker_; }
    // Shown when given; the cell makes none.
    std::shared_ptr<platform::ui::WULabel> titleLabel;

    void datePickerDidSelectDate(platform::ui::VUDatePicker&, const platform::Date& date) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::ui::VUDatePicker> datePicker_;
    RGBirthdayChoice choice_;
};

} // namespace ringdial
