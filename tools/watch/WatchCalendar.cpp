/*
 * Prints the calendar database as an indented tree of stores, their calendars and the events of
 * each, sorted by start. calendar() sets the device root, checks that the database file exists,
 * then opens it and walks down; utc() formats the event times.
 */
#include "tools/watch/WatchCalendar.h"

#include "platform/caldb/CalendarDatabase.h"
#include "platform/caldb/CalendarItemFunctions.h"
#include "platform/caldb/CalendarStoreFunctions.h"
#include "platform/foundation/DevicePath.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace watch {

namespace {

// Seconds from 1970 to 2001, where the calendar's absolute times start.
constexpr double kAbsoluteTimeOffset = 978307200;

// Shifts t to the 1970 epoch before gmtime_r breaks it down, so t = 0 prints as 2001-01-01 00:00.
// The text must fit in 64 bytes with its terminator; the longer format used here takes 17.
std::string utc(CalAbsoluteTime t, const char* format) {
    std::time_t seconds = std::time_t(t + kAbsoluteTimeOffset);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[64];
    std::strftime(text, sizeof text, format, &tm);
    return text;
}

} // namespace

int calendar(const std::string& root) {
    platform::setDeviceRoot(root);
    std::error_code ec;
    // A root without a database is an ordinary state and ends with status 0. The error_code
    // overload does not throw; a path that cannot be examined counts as absent.
    if (!std::filesystem::exists(platform::DevicePath(kCalDatabaseDevicePath), ec)) {
        std::printf("no calendar database yet\n");
        return 0;
    }
    auto db = CalDatabaseCreateWithOptions(kCalDatabaseOptionWrite);
    if (!db) {
        std::fprintf(stderr, "watch: cannot open the calendar database\n");
        return 1;
    }
    for (const auto& store : CalDatabaseCopyOfAllStores(db)) {
        std::printf("store %s (%s)\n", CalStoreCopyName(store).value_or("").c_str(),
                    CalStoreCopyAccountPersistentID(store).value_or("local").c_str());
        for (const auto& cal : CalStoreCopyCalendars(store)) {
            std::printf("  calendar %s [%s]\n", CalCalendarCopyTitle(cal).value_or("").c_str(),
                        CalCalendarCopyUUID(cal).value_or("").c_str());
            auto events = CalCalendarCopyEvents(cal);
            // Events with the same start may come out in either order, as std::sort is not stable.
            std::sort(events.begin(), events.end(), [](const CalEventRef& a, const CalEventRef& b) {
                return CalEventGetStartDate(a) < CalEventGetStartDate(b);
            });
            for (const auto& e : events)
                std::printf("    %s-%s UTC  %s\n",
                            utc(CalEventGetStartDate(e), "%Y-%m-%d %H:%M").c_str(),
                            utc(CalEventGetEndDate(e), "%H:%M").c_str(),
                            CalCalendarItemCopySummary(e).value_or("").c_str());
        }
    }
    return 0;
}

} // namespace watch
