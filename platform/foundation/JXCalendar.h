#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/JXTimeZone.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unicode/gregocal.h>

namespace platform {

inline constexpr const char* JXCalendarIdentifierGregorian = "gregorian";

enum JXCalendarUnit : unsigned {
    JXCalendarUnitEra = 1u << 1,
    JXCalendarUnitYear = 1u << 2,
    JXCalendarUnitMonth = 1u << 3,
    JXCalendarUnitDay = 1u << 4,
    JXCalendarUnitHour = 1u << 5,
    JXCalendarUnitMinute = 1u << 6,
    JXCalendarUnitSecond = 1u << 7,
    JXCalendarUnitWeekday = 1u << 9,
};

enum class JXComparisonResult { Ascending = -1, Same = 0, Descending = 1 };

// Fields a calendar reads from a date or makes a date from; unset ones are left alone.
struct JXDateComponents {
    std::optional<int> era{};
    std::optional<int> year{};
    std::optional<int> month{};
    std::optional<int> day{};
    std::optional<int> hour{};
    std::optional<int> minute{};
    std::optional<int> second{};
    std::optional<int> weekday{}; // 1 = Sunday
    bool operator==(const JXDateComponents&) const = default;
};

// The Gregorian calendar (proleptic) in a zone, with the current locale's first weekday.
// A wall time a zone skips resolves to the first valid instant after it, and one it repeats
// to the earlier instant, so a day starts at its first moment.
class JXCalendar {
public:
    // Gregorian in the system zone, made anew on each call.
    static std::shared_ptr<JXCalendar> currentCalendar();
    // Null for any identifier but JXCalendarIdentifierGregorian.
    static std::shared_ptr<JXCalendar> calendarWithIdentifier(const std::string& identifier);

    const std::shared_ptr<const JXTimeZone>& timeZone() const { return zone_; }
    void setTimeZone(std::shared_ptr<const JXTimeZone> zone);
    // 1 = Sunday, 2 = Monday.
    int firstWeekday() const;

    // Compares the two dates' fields down to `unit`.
    JXComparisonResult compareDate(Date a, Date b, JXCalendarUnit unit) const;
    // That wall time on the date's day; none when the fields are out of range.
    std::optional<Date> dateBySettingHour(int hour, int minute, int second, Date date,
                                          unsigned options = 0) const;
    JXDateComponents components(unsigned units, Date date) const;
    std::optional<Date> dateFromComponents(const JXDateComponents& components) const;
    std::optional<Date> dateByAddingUnit(JXCalendarUnit unit, int value, Date date) const;
    Date startOfDayForDate(Date date) const;

private:
    explicit JXCalendar(std::shared_ptr<const JXTimeZone> zone) : zone_(std::move(zone)) {}
    Date startOfUnit(JXCalendarUnit unit, Date date) const;
    // ICU's calendar for this zone and the current locale, made once and kept while they
    // hold; null when ICU cannot make one. Valid while `lock` holds mutex_.
    icu::GregorianCalendar* calendar(std::unique_lock<std::mutex>& lock) const;

    std::shared_ptr<const JXTimeZone> zone_;
    mutable std::mutex mutex_;
    mutable std::unique_ptr<icu::GregorianCalendar> icu_;
    mutable uint64_t icuLocaleGeneration_ = 0;
};

} // namespace platform
