#pragma once

#include "platform/foundation/Date.h"
#include "platform/ui/fitness/VUScrollWheel.h"

#include <memory>

namespace platform::ui {

class VUDatePicker;

class VUDatePickerDelegate {
public:
    virtual ~VUDatePickerDelegate() = default;
    // The wearer turned a wheel to this date; setDate tells nobody.
    virtual void datePickerDidSelectDate(VUDatePicker&, const platform::Date& date) = 0;
};

// Month, day and year wheels side by side, in the process's time zone. A day past the end
// of the month chosen becomes its last day.
class VUDatePicker : public WUView {
public:
    static constexpr int kFirstYear = 1900;
    static constexpr int kLastYear = 2100;

    explicit VUDatePicker(Rect frame = {});
    ~VUDatePicker() override;
    std::string className() const override { return "VUDatePicker"; }

    std::weak_ptr<VUDatePickerDelegate> delegate;
    const platform::Date& date() const { return date_; }
    // Outside the years of the wheel, the nearest year is shown.
    void setDate(const platform::Date& date, bool animated = false);

    VUScrollWheel& monthWheel() { return *month_; }
    VUScrollWheel& dateWheel() { return *day_; }
    VUScrollWheel& yearWheel() { return *year_; }

    void layoutSubviews() override;

private:
    class Wheels;

    void wheelChanged();
    void showComponents(int year, int month, int day, bool animated);

    std::shared_ptr<VUScrollWheel> month_ = std::make_shared<VUScrollWheel>();
    std::shared_ptr<VUScrollWheel> day_ = std::make_shared<VUScrollWheel>();
    std::shared_ptr<VUScrollWheel> year_ = std::make_shared<VUScrollWheel>();
    std::shared_ptr<Wheels> wheels_;
    platform::Date date_;
};

} // namespace platform::ui
