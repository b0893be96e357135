/*
 * Turns calendar items into iCalendar text and back, with libical handling the format. Export
 * writes one component per item, and a repeating event is followed by its detached occurrences
 * under the same UID. Import runs in stages: check the raw text, parse it, check the tree, sort
 * the components into groups by UID, then write group by group. Refusals come before the first
 * write, so refused text changes no item. Property lines that have no column travel as raw text,
 * picked out of the input beside the parsed tree and put back on export.
 */
#include "platform/caldb/CalICalendar.h"

#include "platform/caldb/CalAccess.h"
#include "platform/caldb/CalDatabase.h"
#include "platform/caldb/CalEntity.h"
#include "platform/caldb/CalLibical.h"
#include "platform/caldb/CalLog.h"
#include "platform/caldb/CalRecurrence.h"

#include <libical/ical.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>

namespace platform::caldb {

namespace {

// Seconds from the Unix epoch to 2001-01-01 00:00:00 UTC: added on the way to libical's time_t and
// subtracted on the way back.
constexpr double kUnixToReference = 978307200.0;
// Written by participantProperty and looked up by isSelf; both must use the same name, or the self
// flag is lost in a round trip.
constexpr const char* kSelfParameter = "X-VELBIN-SELF";
constexpr const char* kLocationAlarmProperty = "X-VELBIN-PROXIMITY";
constexpr const char* kProductId = "-//Velbin//Calendar Database//EN";

// Event statuses and their iCalendar names, one table both ways.
struct StatusRow {
    int status;
    icalproperty_status ical;
};
// A status without a row is exported as no STATUS at all, and a STATUS without a row is imported
// as kCalEventStatusNone.
constexpr StatusRow kEventStatuses[] = {
    {kCalEventStatusConfirmed, ICAL_STATUS_CONFIRMED},
    {kCalEventStatusTentative, ICAL_STATUS_TENTATIVE},
    {kCalEventStatusCancelled, ICAL_STATUS_CANCELLED},
};

// Attendee statuses and PARTSTAT, one table both ways.
struct PartstatRow {
    int status;
    icalparameter_partstat partstat;
};
// The fallback differs by direction: an unlisted status writes no PARTSTAT, while a missing or
// unlisted PARTSTAT reads as kCalAttendeeStatusNeedsAction.
constexpr PartstatRow kPartstats[] = {
    {kCalAttendeeStatusNeedsAction, ICAL_PARTSTAT_NEEDSACTION},
    {kCalAttendeeStatusAccepted, ICAL_PARTSTAT_ACCEPTED},
    {kCalAttendeeStatusDeclined, ICAL_PARTSTAT_DECLINED},
    {kCalAttendeeStatusTentative, ICAL_PARTSTAT_TENTATIVE},
    {kCalAttendeeStatusDelegated, ICAL_PARTSTAT_DELEGATED},
    {kCalAttendeeStatusCompleted, ICAL_PARTSTAT_COMPLETED},
    {kCalAttendeeStatusInProcess, ICAL_PARTSTAT_INPROCESS},
};

struct ComponentDeleter {
    // Frees the component with everything inside it, so a component that has been added to a
    // parent must not stay in a ComponentPtr of its own.
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentDeleter>;

std::string takeString(char* s) {
    // Copies a string that libical allocated for the caller, then gives it back to libical's own
    // free function. Null becomes an empty string.
    std::string out = s ? s : "";
    if (s)
        icalmemory_free_buffer(s);
    return out;
}

// Undoes libical's folding: a line break followed by one space or tab joins the lines. Most
// texts have no folded line, so the text is copied a run at a time, between the folds.
std::string unfold(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    // For "SUMMARY:ab\r\n c" the break is followed by a space, so the run "SUMMARY:ab" is copied
    // and `from` moves past the space; the final append adds "c", giving "SUMMARY:abc". A break
    // with neither space nor tab after it stays in the current run.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
        if (at + 1 >= text.size() || (text[at + 1] != ' ' && text[at + 1] != '\t'))
            continue;
        // A '\r' before the break is dropped with it. The test at > from keeps the look back
        // within the run not yet copied, and away from index -1 when the text starts with a break.
        size_t cut = at > from && text[at - 1] == '\r' ? at - 1 : at;
        out.append(text, from, cut - from);
        from = at + 2;
    }
    out.append(text, from, std::string::npos);
    return out;
}

// Floor before the cast, because a cast alone rounds toward zero: half a second before the Unix
// epoch must give -1, not 0.
time_t unixOf(double absolute) { return time_t(std::floor(absolute + kUnixToReference)); }

std::string stripMailto(const std::string& address) {
    if (address.size() >= 7 && strncasecmp(address.c_str(), "mailto:", 7) == 0)
        return address.substr(7);
    return address;
}

// ---- Export ----------------------------------------------------------------------------------

icalproperty* timeProperty(icalproperty_kind kind, double absolute, bool allDay,
                           const std::optional<std::string>& zoneName) {
    // Picks one of three written forms. Absolute time 0 becomes the date 20010101 when all-day,
    // 20001231T190000 with a TZID for America/New_York, and 20010101T000000Z without a zone. A
    // zone name that libical's built-in list lacks also gets the UTC form, so the instant survives
    // although the name does not.
    icaltimezone* utc = icaltimezone_get_utc_timezone();
    icaltimezone* zone = zoneName ? icaltimezone_get_builtin_timezone(zoneName->c_str()) : nullptr;
    icaltimetype t;
    if (allDay) {
        t = icaltime_from_timet_with_zone(unixOf(absolute), 1, utc);
    } else if (zone) {
        t = icaltime_from_timet_with_zone(unixOf(absolute), 0, zone);
        t.zone = nullptr; // written as local time under its TZID
    } else {
        t = icaltime_from_timet_with_zone(unixOf(absolute), 0, utc);
    }
    icalproperty* p = icalproperty_new(kind);
    icalvalue* v = allDay ? icalvalue_new_date(t) : icalvalue_new_datetime(t);
    icalproperty_set_value(p, v);
    if (allDay)
        icalproperty_add_parameter(p, icalparameter_new_value(ICAL_VALUE_DATE));
    else if (zone)
        icalproperty_add_parameter(p, icalparameter_new_tzid(zoneName->c_str()));
    return p;
}

void addText(icalcomponent* c, icalproperty* (*make)(const char*),
             const std::optional<std::string>& v) {
    // An absent value writes no property, while an empty string still writes one.
    if (v)
        icalcomponent_add_property(c, make(v->c_str()));
}

icalproperty* participantProperty(const CalEntityRef& p, bool organizer) {
    auto address = organizer ? CalOrganizerCopyAddress(p) : CalAttendeeCopyAddress(p);
    auto email = organizer ? CalOrganizerCopyEmailAddress(p) : CalAttendeeCopyEmailAddress(p);
    // The stored address wins because it may use a scheme other than mailto; the e-mail address
    // only fills in when there is none.
    std::string value = address ? *address : "mailto:" + email.value_or("");
    icalproperty* prop =
        organizer ? icalproperty_new_organizer(value.c_str()) : icalproperty_new_attendee(value.c_str());
    // The EMAIL parameter is written only when the value does not already say the same.
    // fillParticipant derives the e-mail address from the value when the parameter is missing, so
    // nothing is lost.
    if (email && stripMailto(value) != *email)
        icalproperty_add_parameter(prop, icalparameter_new_email(email->c_str()));
    if (!organizer) {
        int status = CalAttendeeGetStatus(p);
        for (const auto& row : kPartstats)
            if (row.status == status)
                icalproperty_add_parameter(prop, icalparameter_new_partstat(row.partstat));
    }
    if (organizer ? CalOrganizerIsSelf(p) : CalAttendeeIsSelf(p)) {
        icalparameter* self = icalparameter_new_x("TRUE");
        icalparameter_set_xname(self, kSelfParameter);
        icalproperty_add_parameter(prop, self);
    }
    return prop;
}

void addAlarms(icalcomponent* c, const CalCalendarItemRef& item) {
    for (const auto& alarm : CalCalendarItemCopyAlarms(item)) {
        icalcomponent* a = icalcomponent_new(ICAL_VALARM_COMPONENT);
        icalcomponent_add_property(a, icalproperty_new_action(ICAL_ACTION_DISPLAY));
        // The clamp keeps the conversion to int in range, since converting a larger double is
        // undefined. An offset of -900 becomes a trigger 15 minutes before the start, and an alarm
        // without an offset gets 0.
        icaltriggertype trigger = icaltriggertype_from_int(
            int(std::clamp(CalAlarmCopyTriggerOffset(alarm).value_or(0), -1e9, 1e9)));
        icalcomponent_add_property(a, icalproperty_new_trigger(trigger));
        if (CalAlarmHasLocation(alarm)) {
            // Only the property's name matters to applyAlarms, which does not look at the value.
            icalproperty* x = icalproperty_new_x("ARRIVE");
            icalproperty_set_x_name(x, kLocationAlarmProperty);
            icalcomponent_add_property(a, x);
        }
        icalcomponent_add_component(c, a);
    }
}

std::string componentText(const CalCalendarItemRef& item, const CalEventRef& master) {
    bool task = CalEntityGetType(item) == kCalEntityTypeTask;
    ComponentPtr c(icalcomponent_new(task ? ICAL_VTODO_COMPONENT : ICAL_VEVENT_COMPONENT));
    // `master` is set only when the item is a detached occurrence. Taking the UID from it puts the
    // occurrence and its master under one UID, which is how the import finds that they belong
    // together.
    auto uid = CalCalendarItemCopyUniqueIdentifier(master ? master : item);
    addText(c.get(), icalproperty_new_uid, uid);
    addText(c.get(), icalproperty_new_summary, CalCalendarItemCopySummary(item));
    addText(c.get(), icalproperty_new_location, CalEventCopyLocation_Deprecated(item));
    bool allDay = CalEventIsAllDay(item);
    auto zone = CalEventCopyStartTimeZone(item);
    // A task's start of 0 stands for no start, the value applyTimes stores for a task without
    // DTSTART; an event gets its DTSTART even then.
    if (!task || CalEventGetStartDate(item) != 0)
        icalcomponent_add_property(
            c.get(), timeProperty(ICAL_DTSTART_PROPERTY, CalEventGetStartDate(item), allDay, zone));
    if (!task)
        icalcomponent_add_property(
            c.get(), timeProperty(ICAL_DTEND_PROPERTY, CalEventGetEndDate(item), allDay, zone));
    // Only a master carries the rule; a detached occurrence is a single instance. A stored rule
    // that libical cannot read comes back without a frequency and is left out.
    if (auto rule = CalEventCopyRecurrenceRule(item); rule && !master) {
        icalrecurrencetype r = icalrecurrencetype_from_string(rule->c_str());
        if (r.freq != ICAL_NO_RECURRENCE)
            icalcomponent_add_property(c.get(), icalproperty_new_rrule(r));
    }
    // The all-day flag and zone come from the master, because RECURRENCE-ID names a slot in the
    // master's series. An occurrence moved into another zone still refers to its slot in the
    // master's own zone.
    if (master)
        icalcomponent_add_property(c.get(), timeProperty(ICAL_RECURRENCEID_PROPERTY,
                                                         CalEventGetOriginalStartDate(item),
                                                         CalEventIsAllDay(master),
                                                         CalEventCopyStartTimeZone(master)));
    int status = CalEventGetStatus(item);
    for (const auto& row : kEventStatuses)
        if (!task && row.status == status)
            icalcomponent_add_property(c.get(), icalproperty_new_status(row.ical));
    // One read for the organizer and the attendees (organizer first, as the item has them).
    auto people = item->database()->children(TableId::Participant, kCalEntityTypeParticipant,
                                              "item_id", item);
    // A stable partition brings organizers to the front and leaves the attendees in the order they
    // were read.
    std::stable_partition(people.begin(), people.end(), [](const CalEntityRef& p) {
        return intOf(p, TableId::Participant, "role") == kParticipantRoleOrganizer;
    });
    bool organizerWritten = false;
    for (const auto& p : people) {
        bool organizer = intOf(p, TableId::Participant, "role") == kParticipantRoleOrganizer;
        // A component takes one ORGANIZER, so further organizer rows are passed over.
        if (organizer && organizerWritten)
            continue;
        organizerWritten |= organizer;
        icalcomponent_add_property(c.get(), participantProperty(p, organizer));
    }
    if (auto done = CalTaskCopyCompletionDate(item); task && done)
        icalcomponent_add_property(
            c.get(), icalproperty_new_completed(icaltime_from_timet_with_zone(
                         unixOf(*done), 0, icaltimezone_get_utc_timezone())));
    addAlarms(c.get(), item);
    std::string text = unfold(takeString(icalcomponent_as_ical_string_r(c.get())));
    auto extra = CalCalendarItemCopyExtraProperties(item);
    if (extra && !extra->empty()) {
        // Before the component's own END line (and before any VALARM: properties come first).
        size_t at = text.find("BEGIN:VALARM");
        if (at == std::string::npos)
            at = text.rfind("END:");
        // The stored lines are joined by line breaks but have none after the last, so one is added
        // here to keep the next BEGIN or END on its own line.
        text.insert(at, *extra + "\r\n");
    }
    return text;
}

// ---- Import: checking ------------------------------------------------------------------------

struct Problem {
    // Ends up in the log and in the caller's error, behind the words "iCalendar text refused".
    std::string what;
};

bool validTime(const icaltimetype& t) {
    // The month is checked before the day because the length of the month depends on it: 29
    // February passes in 2024 and fails in 2023.
    if (icaltime_is_null_time(t) || t.year < 1 || t.year > 9999 || t.month < 1 || t.month > 12 ||
        t.day < 1 || t.day > icaltime_days_in_month(t.month, t.year))
        return false;
    // A plain date has no clock to check. Second 60 is let through for leap seconds.
    return t.is_date || (t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 &&
                         t.second >= 0 && t.second <= 60);
}

icaltimezone* zoneFor(icalcomponent* root, icalproperty* p) {
    icalparameter* tzid = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER);
    if (!tzid)
        return nullptr;
    const char* name = icalparameter_get_tzid(tzid);
    if (!name)
        return nullptr;
    // A VTIMEZONE in the calendar itself comes before libical's built-in zone of the same name, so
    // the text's own rules decide.
    if (icaltimezone* own = icalcomponent_get_timezone(root, name))
        return own;
    return icaltimezone_get_builtin_timezone(name);
}

// An absolute time out of a date property; false for a bad date or an unknown zone.
bool absoluteOf(icalcomponent* root, icalproperty* p, double* out, bool* allDay,
                std::optional<std::string>* zoneName) {
    // When the date or its zone is bad, *out keeps the value the caller gave it. allDay and
    // zoneName may be null if the caller does not need them.
    icaltimetype t = icalvalue_get_datetimedate(icalproperty_get_value(p));
    if (!validTime(t))
        return false;
    icaltimezone* utc = icaltimezone_get_utc_timezone();
    icaltimezone* zone = utc;
    if (allDay)
        *allDay = t.is_date;
    // A plain date, a time in UTC and a time without TZID are all counted in UTC. Only a TZID on
    // any other time picks a zone: 19:00 on 31 December 2000 in America/New_York gives 0. The zone
    // name is handed out in this case alone, so it stays empty for the rest.
    if (!t.is_date && !icaltime_is_utc(t) && icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER)) {
        zone = zoneFor(root, p);
        if (!zone)
            return false;
        if (zoneName)
            *zoneName = icalparameter_get_tzid(icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER));
    }
    t.zone = nullptr;
    *out = double(icaltime_as_timet_with_zone(t, zone)) - kUnixToReference;
    return std::isfinite(*out);
}

bool hasProperty(icalcomponent* c, icalproperty_kind kind) {
    return icalcomponent_get_first_property(c, kind) != nullptr;
}

std::optional<Problem> checkItem(icalcomponent* root, icalcomponent* c) {
    bool event = icalcomponent_isa(c) == ICAL_VEVENT_COMPONENT;
    // importText later builds a string straight from this pointer, so a component without a UID
    // has to be stopped here.
    const char* uid = icalcomponent_get_uid(c);
    if (!uid || !*uid)
        return Problem{"a component without UID"};
    // An item may hold alarms and nothing else, and an alarm may hold no component at all.
    for (icalcomponent* sub = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); sub;
         sub = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT))
        if (icalcomponent_isa(sub) != ICAL_VALARM_COMPONENT ||
            icalcomponent_get_first_component(sub, ICAL_ANY_COMPONENT))
            return Problem{"a nested component in " + std::string(uid)};
    if (event && !hasProperty(c, ICAL_DTSTART_PROPERTY))
        return Problem{"an event without DTSTART: " + std::string(uid)};
    // These are the dates the import reads later. Since they are tried here first, applyTimes and
    // originalStartOf can ignore the result of absoluteOf. Just the first property of each kind is
    // tried, which is also the one they read.
    constexpr icalproperty_kind dates[] = {ICAL_DTSTART_PROPERTY, ICAL_DTEND_PROPERTY,
                                           ICAL_RECURRENCEID_PROPERTY, ICAL_COMPLETED_PROPERTY};
    for (auto kind : dates)
        if (icalproperty* p = icalcomponent_get_first_property(c, kind)) {
            double t = 0;
            if (!absoluteOf(root, p, &t, nullptr, nullptr))
                return Problem{"a bad date in " + std::string(uid)};
        }
    // Each RRULE has to pass, although applyFields stores only the first.
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_RRULE_PROPERTY)) {
        char* text = icalvalue_as_ical_string_r(icalproperty_get_value(p));
        std::string rule = takeString(text);
        if (!CalRecurrence::normalizedRule(rule))
            return Problem{"a recurrence rule out of bounds in " + std::string(uid)};
    }
    return std::nullopt;
}

std::optional<Problem> checkText(const std::string& text) {
    // libical reads a C string, so it would stop at a NUL and silently drop whatever follows.
    if (text.find('\0') != std::string::npos)
        return Problem{"a NUL byte in the text"};
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || text.compare(first, 15, "BEGIN:VCALENDAR") != 0)
        return Problem{"no VCALENDAR"};
    size_t last = text.find_last_not_of(" \t\r\n");
    // "END:VCALENDAR" is 13 characters long, so it starts at last - 12. The test on `last` comes
    // first because the subtraction would wrap around on a shorter text.
    if (last < 12 || text.compare(last - 12, 13, "END:VCALENDAR") != 0)
        return Problem{"truncated text"};
    return std::nullopt;
}

std::optional<Problem> checkCalendar(icalcomponent* root, int options) {
    // A failed parse gives a null root, and a text with two calendars side by side gives a root of
    // another kind; both stop here.
    if (!root || icalcomponent_isa(root) != ICAL_VCALENDAR_COMPONENT)
        return Problem{"not one VCALENDAR"};
    if (icalcomponent_count_errors(root) > 0)
        return Problem{"text libical could not read"};
    size_t count = 0;
    for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(root, ICAL_ANY_COMPONENT)) {
        // Counts every top-level component, including the kinds skipped below, so time zones use
        // up the limit too. A text with exactly kMaxComponents still passes.
        if (++count > CalICalendar::kMaxComponents)
            return Problem{"too many components"};
        auto kind = icalcomponent_isa(c);
        if (kind == ICAL_VTIMEZONE_COMPONENT)
            continue;
        if (kind == ICAL_VCALENDAR_COMPONENT)
            return Problem{"a nested VCALENDAR"};
        if (kind != ICAL_VEVENT_COMPONENT && kind != ICAL_VTODO_COMPONENT)
            continue;
        // Tasks the caller did not ask for are not checked either, so a faulty one does not block
        // the events beside it. importText skips them by the same test.
        if (kind == ICAL_VTODO_COMPONENT && !(options & kCalCalendarImportTodos))
            continue;
        if (auto problem = checkItem(root, c))
            return problem;
    }
    return std::nullopt;
}

// ---- Import: parsing -------------------------------------------------------------------------

constexpr std::string_view kCalendarBegin = "BEGIN:VCALENDAR\r\n";
// Both markers include their line breaks. A text with bare '\n' endings, or with blank lines after
// its end, therefore misses the short path and is parsed whole.
constexpr std::string_view kCalendarEnd = "END:VCALENDAR\r\n";

// A header line that libical reads without a fault and the import never looks at: a product
// name of plain characters (no escape, and no line break libical would end the line at).
bool isPlainHeaderLine(std::string_view line) {
    constexpr std::string_view prodid = "PRODID:";
    if (line == "VERSION:2.0")
        return true;
    if (line.size() <= prodid.size() || !line.starts_with(prodid))
        return false;
    // The cast matters for names outside ASCII: their UTF-8 bytes are negative where char is
    // signed, and would fail the comparison with 0x20.
    return std::all_of(line.begin(), line.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x20 && c != '\\'; });
}

// The name of a property line, before its parameters and its value.
std::string_view nameOf(std::string_view line) {
    // "DTSTART;VALUE=DATE:20010101" gives "DTSTART". A line with neither separator is returned
    // whole.
    size_t end = 0;
    while (end < line.size() && line[end] != ';' && line[end] != ':')
        ++end;
    return line.substr(0, end);
}

bool isNamed(std::string_view name, std::string_view expected) {
    return name.size() == expected.size() &&
           strncasecmp(name.data(), expected.data(), expected.size()) == 0;
}

// Whether `body` is one component from its first line to its last: libical closes the
// innermost open component at any END line, so only the count of those open matters.
bool isOneComponent(std::string_view body) {
    if (!body.starts_with("BEGIN:VEVENT\r\n") && !body.starts_with("BEGIN:VTODO\r\n"))
        return false;
    // An event with one alarm counts 1, 2, 1, 0 and passes. The first line is known to be a BEGIN,
    // and any later line seen at 0 is refused, so the count cannot fall below zero.
    int open = 0;
    for (size_t at = 0; at < body.size();) {
        size_t end = body.find('\n', at);
        if (end == std::string_view::npos)
            return false;
        std::string_view line = body.substr(at, end - at);
        at = end + 1;
        if (line.starts_with(' ') || line.starts_with('\t'))
            continue; // the line above, folded
        std::string_view name = nameOf(line);
        if (line.find(':', name.size()) == std::string_view::npos)
            return false; // left to libical's own reading of a line without a value
        // At the first line nothing is open yet, so that line is told apart by its position. Any
        // other line found at zero, such as a second BEGIN:VEVENT, means there is more than one
        // component.
        if (open == 0 && line.data() != body.data())
            return false; // something after the component closed
        open += isNamed(name, "BEGIN") ? 1 : isNamed(name, "END") ? -1 : 0;
    }
    return open == 0;
}

// The body of a text that holds one event or task under a header of VERSION and PRODID, as
// each synced record comes, else none. libical finds each line's name by a linear search of
// its tables, so the three lines of a calendar around one event cost a fifth of its parse.
std::optional<std::string_view> oneComponentBody(std::string_view text) {
    // A result of none is no error: it sends the text to the ordinary parse. The view returned
    // points into `text`, which has to outlive it.
    if (!text.starts_with(kCalendarBegin) || !text.ends_with(kCalendarEnd))
        return std::nullopt;
    size_t at = kCalendarBegin.size();
    // Steps over the header one line at a time, with end + 2 passing the "\r\n". The closing
    // END:VCALENDAR is not a plain header line, so a calendar without components returns none
    // there and `at` never passes the end of the body.
    for (size_t end; !text.substr(at).starts_with("BEGIN:"); at = end + 2) {
        end = text.find("\r\n", at);
        if (end == std::string_view::npos || !isPlainHeaderLine(text.substr(at, end - at)))
            return std::nullopt;
    }
    std::string_view body = text.substr(at, text.size() - kCalendarEnd.size() - at);
    return isOneComponent(body) ? std::optional(body) : std::nullopt;
}

// The text's calendar; `body`, the one event or task under a plain header, is parsed alone and
// put in a calendar made here, which is the tree libical makes of the whole text without its
// header properties, which nothing reads.
ComponentPtr parseCalendar(const std::string& text, std::optional<std::string_view> body) {
    if (body) {
        // The view does not end in a NUL, so libical gets a copy that does.
        ComponentPtr item(icalparser_parse_string(std::string(*body).c_str()));
        auto kind = item ? icalcomponent_isa(item.get()) : ICAL_NO_COMPONENT;
        // If libical makes anything else of the body, the whole text is parsed below instead.
        if (kind == ICAL_VEVENT_COMPONENT || kind == ICAL_VTODO_COMPONENT) {
            ComponentPtr root(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
            // The calendar takes over the item, hence release().
            icalcomponent_add_component(root.get(), item.release());
            return root;
        }
    }
    return ComponentPtr(icalparser_parse_string(text.c_str()));
}

// ---- Import: applying ------------------------------------------------------------------------

struct Part {
    // Borrowed from the parsed tree, so the root must stay alive until all groups are applied.
    icalcomponent* component;
    std::optional<std::string> extra;
};

struct Group {
    // A group holds all components of one UID. importText sees to it that they are all events or
    // all tasks, that there is at most one master, and that only events have detached occurrences.
    // It makes a group just when it has a component to put in, so a group without a master has at
    // least one occurrence.
    bool task = false;
    std::optional<Part> master;
    std::vector<Part> detached;
};

std::optional<std::string> textProperty(icalcomponent* c, icalproperty_kind kind) {
    icalproperty* p = icalcomponent_get_first_property(c, kind);
    if (!p)
        return std::nullopt;
    // The iCalendar form is the fallback for values that are not text. Text is read unescaped
    // instead, so "a\, b" in the file is stored as "a, b". Either way the string is copied at
    // once, because libical keeps the buffer.
    const char* v = icalvalue_as_ical_string(icalproperty_get_value(p));
    if (icalvalue_isa(icalproperty_get_value(p)) == ICAL_TEXT_VALUE)
        v = icalvalue_get_text(icalproperty_get_value(p));
    return v ? std::optional<std::string>(v) : std::nullopt;
}

// Names that the import reads into columns; a line with any other name is kept as extra text. A
// property the export writes must be listed, or it would come out twice after a round trip. A
// listed property that nothing reads would be lost.
constexpr std::string_view kKnownNames[] = {
    "UID",   "SUMMARY",       "LOCATION", "DTSTART",  "DTEND",     "DURATION",
    "RRULE", "RECURRENCE-ID", "STATUS",   "ATTENDEE", "ORGANIZER", "COMPLETED",
};

std::string upper(std::string s) {
    for (auto& c : s)
        c = char(toupper(static_cast<unsigned char>(c)));
    return s;
}

// The lines of each VEVENT and VTODO at `itemDepth` (2 in a calendar, 1 in a lone item's text),
// in text order, whose property has no column: taken from the text itself, so they come back
// exactly as they came. Only a BEGIN line needs its value read.
std::vector<std::optional<std::string>> rawExtras(std::string_view text, size_t itemDepth) {
    std::vector<std::optional<std::string>> out;
    // Names of the components open at the current line, outermost first. In a calendar they read
    // VCALENDAR, VEVENT while an event's own lines go by, and VALARM makes a third level.
    std::vector<std::string> open;
    const std::string unfolded = unfold(text);
    const std::string_view all(unfolded);
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find('\n', at);
        std::string_view line = all.substr(at, end == std::string_view::npos ? end : end - at);
        at = end == std::string_view::npos ? all.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::string name = upper(std::string(line.substr(0, line.find_first_of(";:"))));
        if (name == "BEGIN") {
            // A BEGIN line without a colon is as long as its name, so name.size() + 1 would lie
            // past its end and substr would throw; std::min turns that into an empty value.
            open.push_back(upper(std::string(line.substr(std::min(line.size(), name.size() + 1)))));
            // The entry is made even if no extra line follows, because importText pairs entries
            // with components by position.
            if (open.size() == itemDepth && (open.back() == "VEVENT" || open.back() == "VTODO"))
                out.emplace_back();
            continue;
        }
        if (name == "END") {
            if (!open.empty())
                open.pop_back();
            continue;
        }
        // The depth test comes first: it leaves out the lines of alarms, and it guarantees that
        // `open` is not empty when back() is called.
        if (open.size() != itemDepth || (open.back() != "VEVENT" && open.back() != "VTODO") ||
            out.empty() ||
            std::find(std::begin(kKnownNames), std::end(kKnownNames), name) != std::end(kKnownNames))
            continue;
        auto& extra = out.back();
        // The whole line is kept with its parameters. Two such lines become one string with "\r\n"
        // between them and none at the end, the form componentText expects.
        extra = extra ? *extra + "\r\n" + std::string(line) : std::string(line);
    }
    return out;
}

bool isSelf(icalproperty* p) {
    // The presence of the parameter is enough; its value is not read. Its name matches in any
    // case.
    for (icalparameter* x = icalproperty_get_first_parameter(p, ICAL_X_PARAMETER); x;
         x = icalproperty_get_next_parameter(p, ICAL_X_PARAMETER))
        if (const char* name = icalparameter_get_xname(x); name && strcasecmp(name, kSelfParameter) == 0)
            return true;
    return false;
}

void fillParticipant(const CalEntityRef& entity, icalproperty* p, bool organizer) {
    const char* value = organizer ? icalproperty_get_organizer(p) : icalproperty_get_attendee(p);
    std::string address = value ? value : "";
    std::optional<std::string> email = stripMailto(address);
    // An EMAIL parameter overrides the address taken from the property's value, which need not be
    // a mailto address.
    if (icalparameter* e = icalproperty_get_first_parameter(p, ICAL_EMAIL_PARAMETER))
        if (const char* v = icalparameter_get_email(e))
            email = v;
    if (organizer) {
        CalOrganizerSetAddress(entity, address);
        CalOrganizerSetEmailAddress(entity, email);
        // The flag is set here for an organizer only; for an attendee, applyParticipants passes
        // the marked one to the item.
        CalOrganizerSetIsSelf(entity, isSelf(p));
        return;
    }
    CalAttendeeSetAddress(entity, address);
    CalAttendeeSetEmailAddress(entity, email);
    int status = kCalAttendeeStatusNeedsAction;
    if (icalparameter* ps = icalproperty_get_first_parameter(p, ICAL_PARTSTAT_PARAMETER))
        for (const auto& row : kPartstats)
            if (row.partstat == icalparameter_get_partstat(ps))
                status = row.status;
    CalAttendeeSetStatus(entity, status);
}

void applyParticipants(const CalDatabaseRef& db, const CalCalendarItemRef& item, icalcomponent* c) {
    // The text's list replaces the stored one. Without removing the old attendees, each import of
    // the same event would add them once more.
    for (const auto& old : CalCalendarItemCopyAttendees(item))
        CalCalendarItemRemoveAttendee(item, old);
    CalAttendeeRef self;
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_ATTENDEE_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_ATTENDEE_PROPERTY)) {
        auto attendee = CalDatabaseCreateAttendee(db);
        fillParticipant(attendee, p, false);
        CalCalendarItemAddAttendee(item, attendee);
        // If several attendees are marked, the last one in the text wins.
        if (isSelf(p))
            self = attendee;
    }
    if (self)
        CalCalendarItemSetSelfAttendee(item, self);
    CalOrganizerRef organizer;
    if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_ORGANIZER_PROPERTY)) {
        organizer = CalDatabaseCreateOrganizer(db);
        fillParticipant(organizer, p, true);
    }
    // Called with an empty reference when the text has no ORGANIZER, rather than skipped.
    CalCalendarItemSetOrganizer(item, organizer);
}

void applyAlarms(const CalDatabaseRef& db, const CalCalendarItemRef& item, icalcomponent* c) {
    for (const auto& old : CalCalendarItemCopyAlarms(item))
        CalCalendarItemRemoveAlarm(item, old);
    for (icalcomponent* a = icalcomponent_get_first_component(c, ICAL_VALARM_COMPONENT); a;
         a = icalcomponent_get_next_component(c, ICAL_VALARM_COMPONENT)) {
        auto alarm = CalDatabaseCreateAlarm(db);
        if (icalproperty* t = icalcomponent_get_first_property(a, ICAL_TRIGGER_PROPERTY)) {
            icaltriggertype trigger = icalproperty_get_trigger(t);
            // A trigger is either an offset or a fixed point in time. A null time means an offset,
            // so "-PT15M" is stored as -900; a fixed time sets no offset.
            if (icaltime_is_null_time(trigger.time))
                CalAlarmSetTriggerOffset(alarm, double(icaldurationtype_as_int(trigger.duration)));
        }
        for (icalproperty* x = icalcomponent_get_first_property(a, ICAL_X_PROPERTY); x;
             x = icalcomponent_get_next_property(a, ICAL_X_PROPERTY))
            if (const char* name = icalproperty_get_x_name(x);
                name && strcasecmp(name, kLocationAlarmProperty) == 0)
                CalAlarmSetHasLocation(alarm, true);
        CalCalendarItemAddAlarm(item, alarm);
    }
}

void applyTimes(icalcomponent* root, const CalCalendarItemRef& item, icalcomponent* c) {
    double start = 0, end = 0;
    bool allDay = false;
    std::optional<std::string> zone;
    icalproperty* dtstart = icalcomponent_get_first_property(c, ICAL_DTSTART_PROPERTY);
    if (dtstart)
        absoluteOf(root, dtstart, &start, &allDay, &zone);
    // The default for an item without DTEND and DURATION: a full day when all-day, otherwise no
    // length. It is set before DTEND is read, which replaces it. DURATION counts only without
    // DTEND, so PT1H30M ends 5400 seconds after the start.
    end = start + (allDay ? 86400 : 0);
    if (icalproperty* dtend = icalcomponent_get_first_property(c, ICAL_DTEND_PROPERTY))
        absoluteOf(root, dtend, &end, nullptr, nullptr);
    else if (icalproperty* d = icalcomponent_get_first_property(c, ICAL_DURATION_PROPERTY))
        end = start + icaldurationtype_as_int(icalproperty_get_duration(d));
    CalEventSetStartDate(item, start);
    CalEventSetEndDate(item, end);
    CalEventSetAllDay(item, allDay);
    CalEventSetStartTimeZone(item, zone);
}

void applyFields(icalcomponent* root, const CalDatabaseRef& db, const CalCalendarItemRef& item,
                 icalcomponent* c, bool detached, const std::optional<std::string>& extra) {
    // Fields are written even when the text lacks them, so importing over an existing item clears
    // what the text no longer has.
    CalCalendarItemSetSummary(item, textProperty(c, ICAL_SUMMARY_PROPERTY));
    CalEventSetLocation(item, textProperty(c, ICAL_LOCATION_PROPERTY));
    applyTimes(root, item, c);
    std::optional<std::string> rule;
    // checkItem has already put this rule through normalizedRule, so here it only supplies the
    // form to store. A detached occurrence gets no rule.
    if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY); p && !detached)
        rule = CalRecurrence::normalizedRule(
            takeString(icalvalue_as_ical_string_r(icalproperty_get_value(p))));
    CalEventSetRecurrenceRule(item, rule);
    int status = kCalEventStatusNone;
    if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_STATUS_PROPERTY))
        for (const auto& row : kEventStatuses)
            if (row.ical == icalproperty_get_status(p))
                status = row.status;
    CalEventSetStatus(item, status);
    std::optional<double> completed;
    if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_COMPLETED_PROPERTY)) {
        double t = 0;
        if (absoluteOf(root, p, &t, nullptr, nullptr))
            completed = t;
    }
    CalTaskSetCompletionDate(item, completed);
    applyParticipants(db, item, c);
    applyAlarms(db, item, c);
    CalCalendarItemSetExtraProperties(item, extra);
    CalCalendarItemSetPhantomMaster(item, false);
}

double originalStartOf(icalcomponent* root, icalcomponent* c) {
    // Callers pass components that have a RECURRENCE-ID, which checkItem found readable; 0 is only
    // the value for one without it.
    double t = 0;
    if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY))
        absoluteOf(root, p, &t, nullptr, nullptr);
    return t;
}

CalCalendarItemRef createItem(const CalDatabaseRef& db, const CalCalendarRef& cal, bool task,
                              const std::string& uid) {
    auto item = task ? CalDatabaseCreateTask(db) : CalDatabaseCreateEvent(db);
    CalCalendarItemSetUniqueIdentifier(item, uid);
    if (task)
        CalCalendarAddTask(cal, item);
    else
        CalCalendarAddEvent(cal, item);
    return item;
}

// A master that stands in for one the text did not carry: the first occurrence's title and
// times, marked so that the real master replaces it.
CalEventRef phantomMaster(icalcomponent* root, const CalDatabaseRef& db, const CalCalendarRef& cal,
                          const std::string& uid, icalcomponent* occurrence) {
    auto master = createItem(db, cal, false, uid);
    CalCalendarItemSetSummary(master, textProperty(occurrence, ICAL_SUMMARY_PROPERTY));
    // This first stores the occurrence's own times, so that its length can be read back before the
    // start is moved. An occurrence moved from 09:00 to 14:00-15:00 gives a master at 09:00-10:00:
    // the original slot with the occurrence's length.
    applyTimes(root, master, occurrence);
    double original = originalStartOf(root, occurrence);
    double length = CalEventGetEndDate(master) - CalEventGetStartDate(master);
    CalEventSetStartDate(master, original);
    CalEventSetEndDate(master, original + length);
    CalCalendarItemSetPhantomMaster(master, true);
    return master;
}

void applyGroup(icalcomponent* root, const CalDatabaseRef& db, const CalCalendarRef& cal,
                const std::string& uid, const Group& group, bool includePhantom,
                std::vector<CalCalendarItemRef>& touched) {
    int type = group.task ? kCalEntityTypeTask : kCalEntityTypeEvent;
    // An item already stored under this UID is updated in place; one is created only when none is
    // found.
    auto item = CalDatabaseCopyCalendarItemWithUniqueIdentifierInCalendarOrStore(db, uid, type, cal,
                                                                                nullptr);
    if (group.master) {
        if (!item)
            item = createItem(db, cal, group.task, uid);
        applyFields(root, db, item, group.master->component, false, group.master->extra);
    } else if (!item) {
        if (!includePhantom || group.task)
            return;
        item = phantomMaster(root, db, cal, uid, group.detached.front().component);
    }
    // Only the item itself is reported, not its detached occurrences. A stored master that the
    // text does not carry is listed too, with its own fields left as they were.
    touched.push_back(item);
    if (group.task)
        return;
    // Stored occurrences that the text does not mention are left alone; this loop only updates and
    // adds.
    auto existing = CalEventCopyDetachedEvents(item);
    for (const auto& [c, extra] : group.detached) {
        double original = originalStartOf(root, c);
        CalEventRef occurrence;
        for (const auto& d : existing)
            if (CalEventGetOriginalStartDate(d) == original)
                occurrence = d;
        if (!occurrence) {
            occurrence = createItem(db, cal, false, uid);
            CalEventSetOriginalEvent(occurrence, item, original);
            // Added to the list so that a second component with the same RECURRENCE-ID updates
            // this occurrence instead of creating another.
            existing.push_back(occurrence);
        }
        applyFields(root, db, occurrence, c, true, extra);
    }
}

} // namespace

std::string CalICalendar::exportItems(const std::vector<CalCalendarItemRef>& items) {
    // The database comes from the first item; an empty list, or one that starts with a null item,
    // takes no database lock or snapshot.
    CalDatabaseRef db = items.empty() || !items.front() ? nullptr : items.front()->database();
    std::unique_lock<std::recursive_mutex> lock;
    std::optional<CalSqlite::ReadTransaction> snapshot;
    if (db) {
        // The mutex is taken before the snapshot, and `lock` is declared before it, so the
        // snapshot is also destroyed while the mutex is still held.
        lock = std::unique_lock(db->mutex());
        snapshot.emplace(db->sql());
    }
    auto libical = lockLibical();
    std::string out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:" + std::string(kProductId) + "\r\n";
    for (const auto& item : items) {
        if (!item || item->table() != TableId::CalendarItem)
            continue;
        // An item that is itself a detached occurrence is written alone, under its master's UID
        // and without its siblings.
        auto master = CalEventCopyOriginalEvent(item);
        out += componentText(item, master);
        if (master || !(CalEventIsRecurring(item) || CalCalendarItemIsPhantomMaster(item)))
            continue;
        for (const auto& detached : CalEventCopyDetachedEvents(item))
            out += componentText(detached, item);
    }
    return out + "END:VCALENDAR\r\n";
}

std::optional<std::vector<CalCalendarItemRef>>
CalICalendar::importText(const Data& data, const CalDatabaseRef& db,
                         const CalCalendarRef& cal, int options, bool includePhantomMaster,
                         Error* error) {
    // Logs the reason, fills in the caller's error and returns the empty result, so each check can
    // leave with one return.
    auto refuse = [&](const std::string& why) {
        calLog().error("Calendar database: iCalendar text refused: %{public}s", why);
        setError(error, Error::withDescription("CalDatabaseErrorDomain", 3,
                                               "iCalendar text refused: " + why));
        return std::nullopt;
    };
    if (!db || !cal || cal->table() != TableId::Calendar)
        return refuse("no database or calendar");
    // Checked before the bytes are copied and parsed, so an oversized text costs neither.
    if (data.size() > kMaxTextBytes)
        return refuse("text of " + std::to_string(data.size()) + " bytes");
    std::string text(data.begin(), data.end());
    if (auto problem = checkText(text))
        return refuse(problem->what);
    auto libical = lockLibical();
    auto body = oneComponentBody(text);
    // `body` is a view into `text`, and is read again for the extra lines below; `text` must not
    // change in between.
    ComponentPtr root = parseCalendar(text, body);
    icalerror_clear_errno();
    if (auto problem = checkCalendar(root.get(), options))
        return refuse(problem->what);

    // The map sorts by UID, so this list keeps the order in which the UIDs first appear; groups
    // are applied and returned in that order.
    std::vector<std::string> order;
    std::map<std::string, Group> groups;
    // The depth must fit the text being scanned: an item's own lines are one level deep in the
    // body alone, and two deep inside a calendar.
    auto extras = body ? rawExtras(*body, 1) : rawExtras(text, 2);
    size_t index = 0;
    for (icalcomponent* c = icalcomponent_get_first_component(root.get(), ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(root.get(), ICAL_ANY_COMPONENT)) {
        auto kind = icalcomponent_isa(c);
        bool task = kind == ICAL_VTODO_COMPONENT;
        if (kind != ICAL_VEVENT_COMPONENT && !task)
            continue;
        std::optional<std::string> extra = index < extras.size() ? extras[index] : std::nullopt;
        // Advanced before unwanted tasks are skipped, because rawExtras makes an entry for those
        // as well. Otherwise each skipped task would shift the extra lines onto the wrong item.
        ++index;
        if (task && !(options & kCalCalendarImportTodos))
            continue;
        std::string uid = icalcomponent_get_uid(c);
        auto [it, fresh] = groups.try_emplace(uid);
        if (fresh) {
            order.push_back(uid);
            it->second.task = task;
        }
        // One UID maps to one stored item of one type, so a mixed group could not be applied.
        if (it->second.task != task)
            return refuse("an event and a task share the UID " + uid);
        bool detached = hasProperty(c, ICAL_RECURRENCEID_PROPERTY);
        if (detached && task)
            return refuse("a task with RECURRENCE-ID: " + uid);
        if (!detached && it->second.master)
            return refuse("two masters for the UID " + uid);
        if (detached)
            it->second.detached.push_back({c, extra});
        else
            it->second.master = Part{c, extra};
    }
    CalSqlite::ReadTransaction snapshot(db->sql());
    std::vector<CalCalendarItemRef> touched;
    // No refusal can follow from here on: the groups have passed every check, and writing starts.
    for (const auto& uid : order)
        applyGroup(root.get(), db, cal, uid, groups[uid], includePhantomMaster, touched);
    return touched;
}

} // namespace platform::caldb
