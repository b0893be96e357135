/*
 * Checks time zones, calendar arithmetic and date formatting against fixed Unix instants, so the
 * results do not depend on the machine's clock. The system zone and current locale are
 * process-wide settings: a test sets them first, then asks for the current calendar or builds a
 * formatter, and TearDown clears both. Many cases sit on the two New York clock changes of 2026 or
 * in zones with unusual offsets, where counting in days of 86400 seconds or in whole hours goes
 * wrong.
 */
#include "platform/foundation/JXCalendar.h"
#include "platform/foundation/JXDateFormatter.h"
#include "platform/foundation/JXLocale.h"
#include "platform/foundation/JXTimeZone.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Each test names its zone and locale; nothing leaks to the next.
class CalendarTest : public ::testing::Test {
protected:
    // The zone must be a known name: for an unknown one timeZoneWithName gives nothing, and
    // setting nothing clears the system zone instead of failing.
    void use(const std::string& zone, const std::string& locale = "en_US") {
        JXTimeZone::setSystemTimeZone(JXTimeZone::timeZoneWithName(zone));
        JXLocale::setCurrentLocaleIdentifier(locale);
    }
    void TearDown() override {
        JXTimeZone::setSystemTimeZone(nullptr);
        JXLocale::resetForTesting();
    }
};

Date unix(double seconds) {
    return Date::fromUnix(seconds);
}

// Both New York rows use noon UTC, one in January and one in July 2026, so the offset has to come
// from the date and not from the zone alone: -5 hours in winter, -4 in summer.
TEST_F(CalendarTest, OffsetsOfHalfAndQuarterHourAndDatelineZones) {
    const struct {
        const char* zone;
        double when;
        int offset;
    } cases[] = {
        {"Asia/Kolkata", 1768478400, 5 * 3600 + 1800},
        {"Asia/Kathmandu", 1768478400, 5 * 3600 + 2700},
        {"Pacific/Kiritimati", 1768478400, 14 * 3600},
        {"Pacific/Pago_Pago", 1768478400, -11 * 3600},
        {"America/New_York", 1768478400, -5 * 3600},
        {"America/New_York", 1784116800, -4 * 3600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        auto zone = JXTimeZone::timeZoneWithName(c.zone);
        ASSERT_TRUE(zone);
        EXPECT_EQ(zone->secondsFromGMTForDate(unix(c.when)), c.offset);
    }
    EXPECT_FALSE(JXTimeZone::timeZoneWithName("Mars/Olympus_Mons"));
    EXPECT_FALSE(JXTimeZone::timeZoneWithName(""));
    EXPECT_EQ(JXTimeZone::timeZoneForSecondsFromGMT(19800)->secondsFromGMTForDate(unix(0)), 19800);
}

TEST_F(CalendarTest, SystemZoneIsTheOneSetElseGMTOrTZ) {
    use("Asia/Kathmandu");
    EXPECT_EQ(JXTimeZone::systemTimeZone()->name(), "Asia/Kathmandu");
    EXPECT_EQ(JXCalendar::currentCalendar()->timeZone()->name(), "Asia/Kathmandu");
    // With the zone cleared, TZ decides: its leading colon is not part of the name, and a name
    // that is no zone falls back to GMT. TearDown does not touch the environment, so the test
    // unsets TZ itself.
    JXTimeZone::setSystemTimeZone(nullptr);
    setenv("TZ", ":Asia/Kolkata", 1);
    EXPECT_EQ(JXTimeZone::systemTimeZone()->name(), "Asia/Kolkata");
    setenv("TZ", "Nowhere/Atall", 1);
    EXPECT_EQ(JXTimeZone::systemTimeZone()->name(), "GMT");
    unsetenv("TZ");
}

TEST_F(CalendarTest, NewYorkChangeDaysStartAtMidnightAndLast23And25Hours) {
    use("America/New_York");
    auto cal = JXCalendar::currentCalendar();
    // start and nextStart are local midnights, 82800 seconds apart in spring (23 hours) and 90000
    // in autumn (25 hours). noon is merely an instant well inside the day: 17:00 local in spring,
    // 16:00 in autumn.
    const struct {
        const char* name;
        double noon, start, nextStart;
    } days[] = {
        {"spring forward", 1772946000 + 16 * 3600, 1772946000, 1773028800},
        {"fall back", 1793505600 + 17 * 3600, 1793505600, 1793595600},
    };
    for (const auto& d : days) {
        SCOPED_TRACE(d.name);
        const Date start = cal->startOfDayForDate(unix(d.noon));
        EXPECT_EQ(start.unixSeconds(), d.start);
        // The day is added as a calendar unit. Adding 86400 seconds to the start of the 25-hour
        // day would land at 23:00 of the same date, and startOfDayForDate would give d.start
        // again.
        const auto next = cal->dateByAddingUnit(JXCalendarUnitDay, 1, start);
        ASSERT_TRUE(next);
        EXPECT_EQ(cal->startOfDayForDate(*next).unixSeconds(), d.nextStart);
        EXPECT_EQ(cal->startOfDayForDate(unix(d.nextStart - 1)).unixSeconds(), d.start);
    }
    // 02:30 does not exist on the spring day: the first valid time after it.
    EXPECT_EQ(cal->dateBySettingHour(2, 30, 0, unix(1772946000))->unixSeconds(),
              1772946000 + 2 * 3600);
    EXPECT_FALSE(cal->dateBySettingHour(24, 0, 0, unix(1772946000)));
}

TEST_F(CalendarTest, MinuteGranularity) {
    use("Asia/Kathmandu");
    auto cal = JXCalendar::currentCalendar();
    const double minute = 1768478400; // 17:45 there
    const struct {
        double a, b;
        JXComparisonResult expected;
    } cases[] = {
        {minute, minute + 59, JXComparisonResult::Same},
        {minute + 59, minute + 60, JXComparisonResult::Ascending},
        {minute, minute - 1, JXComparisonResult::Descending},
        // 01:30 twice on the fall-back night in New York: an hour apart, not the same minute.
        {1793511000, 1793514600, JXComparisonResult::Ascending},
    };
    // The calendar keeps a zone of its own, so this moves the comparisons to New York while the
    // system zone stays Kathmandu.
    cal->setTimeZone(JXTimeZone::timeZoneWithName("America/New_York"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a - minute);
        EXPECT_EQ(cal->compareDate(unix(c.a), unix(c.b), JXCalendarUnitMinute), c.expected);
    }
    EXPECT_EQ(cal->compareDate(unix(1793505600), unix(1793595599), JXCalendarUnitDay),
              JXComparisonResult::Same);
}

TEST_F(CalendarTest, ComponentsInTheCalendarsZone) {
    use("Pacific/Kiritimati");
    auto cal = JXCalendar::currentCalendar();
    // 2026-01-15 12:00 UTC is the 16th, 02:00, a Friday, on the line islands.
    const JXDateComponents c =
        cal->components(JXCalendarUnitYear | JXCalendarUnitMonth | JXCalendarUnitDay |
                            JXCalendarUnitHour | JXCalendarUnitWeekday,
                        unix(1768478400));
    // Weekdays count from Sunday = 1, so Friday is 6. Comparing whole structs also checks that
    // units not asked for, such as the minute, keep their default; dateFromComponents then takes
    // the missing minute as zero.
    EXPECT_EQ(c, (JXDateComponents{.year = 2026, .month = 1, .day = 16, .hour = 2, .weekday = 6}));
    EXPECT_EQ(cal->dateFromComponents(c)->unixSeconds(), 1768478400);
}

TEST_F(CalendarTest, WeekdaySymbolsStaySundayFirstWhileTheWeekStartsOnMonday) {
    const struct {
        const char* locale;
        std::vector<std::string> symbols;
        int firstWeekday;
    } cases[] = {
        {"en_US", {"S", "M", "T", "W", "T", "F", "S"}, 1},
        {"de_DE", {"S", "M", "D", "M", "D", "F", "S"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        use("Europe/Berlin", c.locale);
        EXPECT_EQ(JXDateFormatter().veryShortWeekdaySymbols(), c.symbols);
        EXPECT_EQ(JXCalendar::currentCalendar()->firstWeekday(), c.firstWeekday);
    }
}

TEST_F(CalendarTest, ParsesTheTriggerDateFormatStrictlyInTheSystemZone) {
    use("America/New_York");
    JXDateFormatter f;
    f.setDateFormat("yyyy-MM-dd HH:mm:ss");
    // Text without a zone is read in the system zone: 13:05 in New York in December is 18:05 UTC,
    // which is 1798567500.
    EXPECT_EQ(f.dateFromString("2026-12-29 13:05:00")->unixSeconds(), 1798567500);
    for (const char* bad : {"", "2026-12-29", "2026-13-01 00:00:00", "2026-12-29 13:05:00 x"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(f.dateFromString(bad));
    }
    EXPECT_EQ(f.stringFromDate(unix(1798567500)), "2026-12-29 13:05:00");
}

} // namespace
