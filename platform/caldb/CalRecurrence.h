#pragma once

#include <optional>
#include <string>

// Occurrence questions about one event, answered with libical's recurrence iterator. The
// walk never passes the asked range, so a rule without an end costs only what the range holds.
// libical counts no later than the year 2582: a series has no occurrences after it.
namespace platform::caldb {

struct CalEventTimes {
    double start = 0; // absolute time
    double end = 0;
    bool allDay = false;
    std::optional<std::string> startZone; // the zone the rule counts in; none: UTC
    std::optional<std::string> rule;      // RRULE text
};

class CalRecurrence {
public:
    // True when an occurrence overlaps [rangeStart, rangeEnd). An all-day event's days are
    // the days of `zone`.
    static bool occursInRange(const CalEventTimes& event, double rangeStart, double rangeEnd,
                              const std::string& zone);
    // A rule libical reads, with sane bounds (COUNT, INTERVAL); the text libical writes back.
    static std::optional<std::string> normalizedRule(const std::string& text);

    // Steps taken at most in one walk; a rule that would need more is treated as ending there.
    static constexpr int kMaxSteps = 100000;
    static constexpr int kMaxCount = 10000;
    static constexpr int kMaxInterval = 1000;
};

} // namespace platform::caldb
