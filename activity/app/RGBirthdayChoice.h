#pragma once

#include "platform/foundation/Date.h"
#include "platform/ui/fitness/VUDatePicker.h"

#include <optional>

namespace ringdial {

// The birthday a date picker offers: thirty years back when none is known, and never a day
// after the choice was made.
class RGBirthdayChoice {
public:
    RGBirthdayChoice();

    // Sets the picker to the preloaded birthday, else thirty years back, and takes that day.
    void preload(platform::ui::VUDatePicker& picker, const std::optional<platform::Date>& date);
    // A day still to come is refused: the picker goes back to the day last taken.
    void pick(platform::ui::VUDatePicker& picker, const platform::Date& date);

    const std::optional<platform::Date>& birthday() const { return birthday_; }
    void setBirthday(std::optional<platform::Date> d) { birthday_ = std::move(d); }
    const platform::Date& maxDate() const { return maxDate_; }

private:
    std::optional<platform::Date> birthday_;
    platform::Date maxDate_;
};

} // namespace ringdial
