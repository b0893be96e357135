/*
 * Answers whether an event has an occurrence in a time range, and rewrites rule text in libical's
 * own form. Both public methods hold the libical lock across their libical work and pass rule text
 * through one check of its bounds. A range question turns absolute seconds into libical times,
 * walks the rule's occurrences in order and turns each start back into absolute seconds to compare
 * it with the range.
 */
#include "platform/caldb/CalRecurrence.h"

#include "platform/caldb/CalLibical.h"
#include "platform/caldb/CalLog.h"

#include <libical/ical.h>

#include <cmath>
#include <cstdlib>

namespace platform::caldb {

static constexpr double kUnixToReference = 978307200.0;

static icaltimezone* zoneNamed(const std::optional<std::string>& name) {
    if (!name)
        return icaltimezone_get_utc_timezone();
    icaltimezone* zone = icaltimezone_get_builtin_timezone(name->c_str());
    return zone ? zone : icaltimezone_get_utc_timezone();
}

static time_t unixOf(double absolute) { return time_t(std::floor(absolute + kUnixToReference)); }
static double absoluteOf(time_t t) { return double(t) - kUnixToReference; }

// An event without length counts by its start alone: for the range 100 to 200, an event at 100 is
// in and one at 200 is out, while one from 50 to 100 is out.
static bool overlaps(double start, double end, double rangeStart, double rangeEnd) {
    if (end <= start)
        return start >= rangeStart && start < rangeEnd;
    return start < rangeEnd && end > rangeStart;
}

// An all-day date as the local midnight of `zone`.
static double dayStart(icaltimetype date, icaltimezone* zone) {
    date.is_date = 0;
    date.hour = date.minute = date.second = 0;
    date.zone = nullptr;
    return absoluteOf(icaltime_as_timet_with_zone(date, zone));
}

static bool parseRule(const std::string& text, icalrecurrencetype* out) {
    auto libical = lockLibical();
    *out = icalrecurrencetype_from_string(text.c_str());
    icalerror_clear_errno();
    if (out->freq == ICAL_NO_RECURRENCE)
        return false;
    return out->count >= 0 && out->count <= CalRecurrence::kMaxCount && out->interval >= 1 &&
           out->interval <= CalRecurrence::kMaxInterval;
}

std::optional<std::string> CalRecurrence::normalizedRule(const std::string& text) {
    auto libical = lockLibical();
    icalrecurrencetype rule;
    if (!parseRule(text, &rule))
        return std::nullopt;
    char* written = icalrecurrencetype_as_string_r(&rule);
    if (!written)
        return std::nullopt;
    std::string out(written);
    icalmemory_free_buffer(written);
    return out;
}

bool CalRecurrence::occursInRange(const CalEventTimes& event, double rangeStart, double rangeEnd,
                                  const std::string& zone) {
    // Written as a negation so that a NaN bound is refused too.
    if (!(rangeEnd > rangeStart) || !std::isfinite(event.start))
        return false;
    auto libical = lockLibical();
    double duration = std::max(0.0, event.end - event.start);
    icaltimezone* dayZone = zoneNamed(zone);
    // An all-day event is walked as UTC dates, and only then is each date placed at midnight of
    // the asked zone.
    icaltimezone* ruleZone = event.allDay ? icaltimezone_get_utc_timezone() : zoneNamed(event.startZone);
    icaltimetype dtstart = icaltime_from_timet_with_zone(unixOf(event.start), event.allDay, ruleZone);
    auto startOf = [&](icaltimetype t) {
        return event.allDay ? dayStart(t, dayZone) : absoluteOf(icaltime_as_timet_with_zone(t, ruleZone));
    };
    icalrecurrencetype rule;
    if (!event.rule || event.rule->empty() || !parseRule(*event.rule, &rule)) {
        if (event.rule && !event.rule->empty())
            calLog().error("Calendar database: unreadable recurrence rule \"%{public}s\"", *event.rule);
        double s = startOf(dtstart);
        return overlaps(s, s + duration, rangeStart, rangeEnd);
    }
    icalrecur_iterator* it = icalrecur_iterator_new(rule, dtstart);
    if (!it)
        return false;
    // Without a COUNT the walk may begin near the range instead of at the first occurrence.
    if (rule.count == 0) {
        // Starts early enough for an occurrence still running at the range's start, with two days
        // spare for zone differences: a one-hour event and a range from 1000000 give 1000000 -
        // 3600 - 172800 = 823600.
        double from = rangeStart - duration - 2 * 86400.0;
        if (from > event.start) {
            icaltimetype jump = icaltime_from_timet_with_zone(unixOf(from), event.allDay, ruleZone);
            icalrecur_iterator_set_start(it, jump);
        }
    }
    bool found = false;
    for (int step = 0; step < kMaxSteps; ++step) {
        icaltimetype next = icalrecur_iterator_next(it);
        if (icaltime_is_null_time(next))
            break;
        double s = startOf(next);
        // Occurrences come in ascending order, so nothing later can overlap.
        if (s >= rangeEnd)
            break;
        if (overlaps(s, s + duration, rangeStart, rangeEnd)) {
            found = true;
            break;
        }
    }
    icalrecur_iterator_free(it);
    return found;
}

} // namespace platform::caldb
