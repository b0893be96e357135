#include "tests/platform/caldb/CalDatabaseTestSupport.h"

using namespace caldbtest;

namespace {

std::string calendar(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n" + body + "END:VCALENDAR\r\n";
}

CalGregorianDate at(int year, int month, int day, int hour, int minute = 0) {
    return {year, int8_t(month), int8_t(day), int8_t(hour), int8_t(minute), 0};
}

using CalOccurrenceTest = CalDatabaseFixture;

TEST_F(CalOccurrenceTest, RangesHitOrMissOccurrences) {
    struct Case {
        const char* name;
        std::string event; // VEVENT properties
        const char* tz;    // the zone the range is given in
        CalGregorianDate start, end;
        bool expected;
    } cases[] = {
        {"weekly BYDAY with COUNT: the last occurrence",
         "DTSTART:20250106T100000Z\r\nDTEND:20250106T110000Z\r\nRRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=4",
         "UTC", at(2025, 1, 15, 9), at(2025, 1, 15, 11), true},
        {"weekly BYDAY with COUNT: past the count",
         "DTSTART:20250106T100000Z\r\nDTEND:20250106T110000Z\r\nRRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=4",
         "UTC", at(2025, 1, 20, 9), at(2025, 1, 20, 11), false},
        {"weekly BYDAY: a day between occurrences",
         "DTSTART:20250106T100000Z\r\nDTEND:20250106T110000Z\r\nRRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=4",
         "UTC", at(2025, 1, 7, 0), at(2025, 1, 8, 0), false},
        {"daily until: the last day",
         "DTSTART:20250106T100000Z\r\nDTEND:20250106T110000Z\r\nRRULE:FREQ=DAILY;UNTIL=20250110T000000Z",
         "UTC", at(2025, 1, 9, 10, 30), at(2025, 1, 9, 10, 45), true},
        {"daily until: after it",
         "DTSTART:20250106T100000Z\r\nDTEND:20250106T110000Z\r\nRRULE:FREQ=DAILY;UNTIL=20250110T000000Z",
         "UTC", at(2025, 1, 10, 10, 30), at(2025, 1, 10, 10, 45), false},
        {"a zone's daylight-saving change keeps the local hour",
         "DTSTART;TZID=America/New_York:20250303T090000\r\nDTEND;TZID=America/New_York:20250303T093000\r\n"
         "RRULE:FREQ=WEEKLY",
         "America/New_York", at(2025, 3, 10, 9, 10), at(2025, 3, 10, 9, 20), true},
        {"a zone's daylight-saving change: an hour later is empty",
         "DTSTART;TZID=America/New_York:20250303T090000\r\nDTEND;TZID=America/New_York:20250303T093000\r\n"
         "RRULE:FREQ=WEEKLY",
         "America/New_York", at(2025, 3, 10, 10, 10), at(2025, 3, 10, 10, 20), false},
        {"an all-day event fills its day in the asked zone",
         "DTSTART;VALUE=DATE:20250704\r\nDTEND;VALUE=DATE:20250705", "Asia/Tokyo",
         at(2025, 7, 4, 23), at(2025, 7, 4, 23, 30), true},
        {"an all-day event: the next day",
         "DTSTART;VALUE=DATE:20250704\r\nDTEND;VALUE=DATE:20250705", "Asia/Tokyo",
         at(2025, 7, 5, 0, 30), at(2025, 7, 5, 1), false},
        {"a yearly all-day event, years later",
         "DTSTART;VALUE=DATE:20250704\r\nDTEND;VALUE=DATE:20250705\r\nRRULE:FREQ=YEARLY",
         "Europe/Berlin", at(2030, 7, 4, 12), at(2030, 7, 4, 13), true},
        {"a rule without end, a range centuries ahead",
         "DTSTART:20250106T100000Z\r\nDTEND:20250106T110000Z\r\nRRULE:FREQ=MINUTELY;INTERVAL=7",
         "UTC", at(2500, 1, 1, 0), at(2500, 1, 1, 0, 10), true},
        {"a rule without end, a range before it starts",
         "DTSTART:20250106T100000Z\r\nDTEND:20250106T110000Z\r\nRRULE:FREQ=DAILY", "UTC",
         at(2024, 1, 1, 0), at(2025, 1, 6, 9), false},
        {"no rule: the event's own time", "DTSTART:20250106T100000Z\r\nDTEND:20250106T110000Z",
         "UTC", at(2025, 1, 6, 10, 59), at(2025, 1, 6, 12), true},
    };
    auto cal = CalDatabaseCopyDefaultLocalCalendar(db_);
    int n = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string uid = "occ-" + std::to_string(++n);
        std::string ics = calendar("BEGIN:VEVENT\r\nUID:" + uid + "\r\n" + c.event + "\r\nEND:VEVENT\r\n");
        auto items = CalItemsUpdateFromiCalendarDataWithOptionsIncludingPhantomMaster(
            platform::Data(ics.begin(), ics.end()), db_, cal, kCalCalendarImportTodos, 1);
        ASSERT_TRUE(items);
        ASSERT_EQ(items->size(), 1u);
        EXPECT_EQ(CalEventOccurrencesExistForEventInDateRange(items->at(0), c.start, c.end, 0, c.tz),
                  c.expected);
    }
}

TEST(CalGregorian, DatesConvertInAZone) {
    auto t = CalGregorianDateGetAbsoluteTime({2001, 1, 1, 9, 0, 0}, "Asia/Tokyo");
    EXPECT_EQ(t, 0);
    auto g = CalAbsoluteTimeGetGregorianDate(86400 * 31 + 0.5, "UTC");
    EXPECT_EQ(g.year, 2001);
    EXPECT_EQ(g.month, 2);
    EXPECT_EQ(g.day, 1);
    EXPECT_EQ(g.second, 0.5);
    EXPECT_TRUE(CalTimeZoneNameIsKnown("Europe/Berlin"));
    EXPECT_FALSE(CalTimeZoneNameIsKnown("Nowhere/Land"));
    EXPECT_FALSE(CalTimeZoneCopyDefaultName().empty());
    EXPECT_LT(kCalDistantPast, CalGregorianDateGetAbsoluteTime({1, 1, 1, 0, 0, 0}, "UTC"));
    EXPECT_GT(kCalDistantFuture, CalGregorianDateGetAbsoluteTime({4000, 1, 1, 0, 0, 0}, "UTC"));
}

} // namespace
