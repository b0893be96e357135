/*
 * Lets a date be picked with month, day and year wheels, using ICU's default calendar for the
 * arithmetic. Setting a date splits it into components and turns the wheels to them; a turned
 * wheel sends control back through Wheels to wheelChanged(), which rebuilds the date from all
 * three and tells the delegate. Months count from 0 throughout, as in ICU, while days count from 1
 * and their rows from 0.
 */
#include "platform/ui/fitness/VUDatePicker.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unicode/calendar.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>

namespace platform::ui {

namespace {

struct Components {
    int year = 2000, month = 0, day = 1; // month from 0
    int hour = 12, minute = 0, second = 0;
};

std::unique_ptr<icu::Calendar> calendar() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(status));
    return U_SUCCESS(status) ? std::move(cal) : nullptr;
}

Components componentsOf(const platform::Date& date) {
    Components c;
    auto cal = calendar();
    // With no calendar the defaults stand: noon on 1 January 2000.
    if (!cal)
        return c;
    UErrorCode status = U_ZERO_ERROR;
    // ICU counts time in milliseconds, the date in seconds.
    cal->setTime(date.unixSeconds() * 1000.0, status);
    c.year = cal->get(UCAL_YEAR, status);
    c.month = cal->get(UCAL_MONTH, status);
    c.day = cal->get(UCAL_DATE, status);
    c.hour = cal->get(UCAL_HOUR_OF_DAY, status);
    c.minute = cal->get(UCAL_MINUTE, status);
    c.second = cal->get(UCAL_SECOND, status);
    return c;
}

int daysInMonth(int year, int month) {
    auto cal = calendar();
    if (!cal)
        return 31;
    UErrorCode status = U_ZERO_ERROR;
    cal->clear();
    // The first of the month exists in every month, so the date can't spill into the next one. In
    // the Gregorian calendar February 2024 gives 29.
    cal->set(year, month, 1);
    return cal->getActualMaximum(UCAL_DATE, status);
}

platform::Date dateOf(const Components& c) {
    auto cal = calendar();
    if (!cal)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    // A new calendar holds the current time. Clearing it drops the milliseconds, which set()
    // leaves alone, so the result is a whole second.
    cal->clear();
    cal->set(c.year, c.month, c.day, c.hour, c.minute, c.second);
    return platform::Date::fromUnix(cal->getTime(status) / 1000.0);
}

std::string monthName(int month) {
    int32_t count = 0;
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(icu::Locale::getDefault(), status);
    const icu::UnicodeString* names = symbols.getMonths(count);
    std::string out;
    // If the symbols fail to load or the month is past the last name, the title stays empty.
    if (U_SUCCESS(status) && month < count)
        names[month].toUTF8String(out);
    return out;
}

} // namespace

// Feeds the three wheels and hears them turn.
class VUDatePicker::Wheels : public VUScrollWheelDataSource, public VUScrollWheelDelegate {
public:
    explicit Wheels(VUDatePicker& picker) : picker_(picker) {}
    int numberOfRowsInScrollWheel(VUScrollWheel& w) override {
        if (&w == picker_.month_.get())
            return 12;
        // Always 31 rows, whatever the month; wheelChanged() turns back a day the month doesn't
        // have.
        if (&w == picker_.day_.get())
            return 31;
        return kLastYear - kFirstYear + 1;
    }
    std::string scrollWheelTitleForItemAtIndex(VUScrollWheel& w, int index) override {
        if (&w == picker_.month_.get())
            return monthName(index);
        if (&w == picker_.day_.get())
            return std::to_string(index + 1);
        return std::to_string(kFirstYear + index);
    }
    void scrollWheelDidChangeCurrentIndexTo(VUScrollWheel&, int) override {
        // Which wheel moved doesn't matter, since the picker reads all three again.
        picker_.wheelChanged();
    }

private:
    // A plain reference, valid only as long as the picker lives.
    VUDatePicker& picker_;
};

VUDatePicker::VUDatePicker(Rect frame) : WUView(frame) {
    wheels_ = std::make_shared<Wheels>(*this);
    for (const auto& wheel : {month_, day_, year_}) {
        wheel->dataSource = wheels_;
        wheel->delegate = wheels_;
        addSubview(wheel);
        // The rows come from the data source, so it has to be set first.
        wheel->reloadData();
    }
    setDate(dateOf(Components{}));
}

VUDatePicker::~VUDatePicker() = default;

void VUDatePicker::showComponents(int year, int month, int day, bool animated) {
    month_->setCurrentIndex(month, animated);
    day_->setCurrentIndex(day - 1, animated);
    year_->setCurrentIndex(year - kFirstYear, animated);
}

void VUDatePicker::setDate(const platform::Date& date, bool animated) {
    Components c = componentsOf(date);
    // Keeps the year wheel's row in range: a year before kFirstYear shows row 0.
    c.year = std::clamp(c.year, kFirstYear, kLastYear);
    date_ = dateOf(c);
    showComponents(c.year, c.month, c.day, animated);
}

void VUDatePicker::wheelChanged() {
    // Starts from the present date so that the hour, minute and second survive a turn of the
    // wheels.
    Components c = componentsOf(date_);
    c.year = kFirstYear + year_->currentIndex();
    c.month = month_->currentIndex();
    // Going from 31 January 2023 to February gives the 28th, and the day wheel is then turned back
    // from row 30 to row 27.
    c.day = std::min(day_->currentIndex() + 1, daysInMonth(c.year, c.month));
    date_ = dateOf(c);
    if (day_->currentIndex() + 1 != c.day)
        day_->setCurrentIndex(c.day - 1, true);
    if (auto d = delegate.lock())
        d->datePickerDidSelectDate(*this, date_);
}

void VUDatePicker::layoutSubviews() {
    // The month's name needs the most room, then the year.
    const Rect b = bounds();
    const double monthW = std::round(b.size.width * 0.45);
    const double dayW = std::round(b.size.width * 0.2);
    Rect rects[3] = {makeRect(0, 0, monthW, b.size.height),
                     makeRect(monthW, 0, dayW, b.size.height),
                     makeRect(monthW + dayW, 0, b.size.width - monthW - dayW, b.size.height)};
    const std::shared_ptr<VUScrollWheel> order[3] = {month_, day_, year_};
    for (int i = 0; i < 3; ++i)
        order[i]->setFrame(flippedForLayoutDirection(rects[i]));
}

} // namespace platform::ui
