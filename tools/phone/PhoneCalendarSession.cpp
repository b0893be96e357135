/*
 * Drives a calendar session as a strict sequence over one link: start, optional store, optional
 * calendar, events, end. Each step waits for the watch's answer before the next goes out, and the
 * first change not taken stops the session without the phone sending its own end. After every
 * change the watch's waiting sends are checked as well, because the answer alone does not tell
 * whether the watch ended the session. Event text from the command line is checked separately,
 * before a session exists.
 */
#include "tools/phone/PhoneCalendarSession.h"

#include "tools/phone/PhoneAgenda.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace phone {

using platform::Data;
using platform::Dictionary;

namespace {

// The uid written here is also the change's object identifier and the record's syncID, so the
// three must stay equal. Lines end in CRLF, as iCalendar requires.
std::string eventICS(const CalendarSession::Event& e) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//velbin//phone//EN\r\nBEGIN:VEVENT\r\nUID:" +
           e.uid + "\r\nSUMMARY:" + e.summary + "\r\nDTSTART:" + e.start + "\r\nDTEND:" + e.end +
           "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// 20401231T120000Z: a real date and time of day, in UTC.
bool isUtcTime(const std::string& t) {
    // The length test comes first so that the fixed positions 8 and 15 can be read; the digit loop
    // below skips these two.
    if (t.size() != 16 || t[8] != 'T' || t[15] != 'Z')
        return false;
    for (size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14})
        if (t[i] < '0' || t[i] > '9')
            return false;
    // Only digits reach std::stoi here, at most four of them, so it can neither throw nor
    // overflow.
    auto number = [&](size_t at, size_t n) { return std::stoi(t.substr(at, n)); };
    const int year = number(0, 4), month = number(4, 2), day = number(6, 2);
    // February is listed with 29 days and the leap test below takes the day back: 20400229 passes,
    // while 21000229 fails because 2100 divides by 100 but not by 400.
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month's range is tested before kDays is indexed with it.
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] ||
        (month == 2 && day == 29 && !leap))
        return false;
    return number(9, 2) < 24 && number(11, 2) < 60 && number(13, 2) < 60;
}

// The session's end the watch sent, if it ended it: after refusing a change, it says so
// before it answers the change.
std::optional<Dictionary> watchEnded(PhoneLink& link, const std::string& session) {
    // The zero time-out takes what has already arrived instead of waiting for more. Sends that are
    // not this session's end are acknowledged and dropped.
    while (auto s = link.nextSend(PhoneLink::Timeout(0))) {
        link.ack(s->identifier, true);
        if (!s->payload.isDictionary())
            continue;
        const Dictionary& step = s->payload.asDictionary();
        if (platform::getOr<std::string>(step, "kz", {}) == "end" &&
            platform::getOr<std::string>(step, "session", {}) == session)
            return step;
    }
    return std::nullopt;
}

// False covers a send that failed, an answer that never came and a refusal alike.
bool delivered(PhoneLink& link, const std::string& service, const Dictionary& step) {
    auto id = link.sendMessage(service, step);
    auto ack = id.ok() ? link.ackFor(*id) : std::nullopt;
    return ack && ack->ok;
}

} // namespace

std::optional<CalendarSession::Event> calendarEvent(const std::string& text,
                                                    std::string* complaint) {
    // Empty parts are kept, and a comma inside the summary makes a fifth part, so such an event is
    // refused.
    std::vector<std::string> parts;
    size_t at = 0;
    for (size_t next; (next = text.find(',', at)) != std::string::npos; at = next + 1)
        parts.push_back(text.substr(at, next - at));
    parts.push_back(text.substr(at));
    if (parts.size() != 4 || parts[0].empty()) {
        *complaint = "--event " + text + " is not UID,SUMMARY,START,END";
        return std::nullopt;
    }
    for (const auto& time : {parts[2], parts[3]})
        if (!isUtcTime(time)) {
            *complaint =
                "--event " + text + ": " + time + " is not a UTC time such as 20401231T120000Z";
            return std::nullopt;
        }
    // Both times have the same fixed width, largest unit first, so comparing the strings compares
    // the times. Equal times pass.
    if (parts[3] < parts[2]) {
        *complaint = "--event " + text + " ends before it starts";
        return std::nullopt;
    }
    return CalendarSession::Event{parts[0], parts[1], parts[2], parts[3]};
}

int runCalendarSession(PhoneLink& link, const CalendarSession& s) {
    const Dictionary start{
        {"kz", "start"}, {"session", s.session}, {"reset", s.reset}, {"watchSends", false}};
    bool started = false;
    // With prompt refusals the pauses alone add up to 200 × 100 ms, about 20 seconds, before
    // giving up.
    for (int attempt = 0; attempt < 200 && !started; ++attempt) {
        started = delivered(link, s.service, start);
        if (!started)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!started) {
        std::fprintf(stderr, "phone: the watch took no calendar session\n");
        return 1;
    }
    std::printf("%s session %s started\n", s.reset ? "reset" : "delta", s.session.c_str());
    const int64_t type = s.reset ? 1 : 2;
    bool ended = false;
    auto change = [&](const std::string& id, const Data& data, const char* what) {
        bool ok = delivered(link, s.service,
                            Dictionary{{"kz", "change"},
                                       {"session", s.session},
                                       {"objectIdentifier", id},
                                       {"type", type},
                                       {"data", data}});
        // This must follow the wait for the answer: the watch's end comes before it, so by now it
        // can be picked up without waiting. An end counts as a refusal even when the change was
        // acknowledged as ok.
        auto end = watchEnded(link, s.session);
        ended = end.has_value();
        std::printf("  %s %s: %s\n", what, id.c_str(), ok && !end ? "taken" : "refused");
        if (end)
            std::fprintf(stderr,
                         "phone: the watch refused the %s %s and ended the session (%s %lld)\n",
                         what, id.c_str(), platform::getOr<std::string>(*end, "domain", "").c_str(),
                         (long long)platform::getOr<int64_t>(*end, "code", 0));
        return ok && !end;
    };
    // Reads `ended` as the latest change left it, so call it directly after a failed change.
    auto failed = [&] { return ended ? 3 : 1; };
    if (!s.storeAccount.empty() &&
        !change(s.storeAccount,
                agenda::envelope(agenda::StoreRecord{.name = s.storeName,
                                                     .accountPersistentID = s.storeAccount}),
                "store"))
        return failed();
    // A calendar goes with its store; a delta of events alone only names it.
    if (!s.storeAccount.empty() && !s.calendarUUID.empty() &&
        !change(s.calendarUUID,
                agenda::envelope(agenda::CalendarRecord{.uuid = s.calendarUUID,
                                                        .storePersistentID = s.storeAccount,
                                                        .title = s.calendarTitle,
                                                        .isDefaultEventCalendar = true}),
                "calendar"))
        return failed();
    for (const auto& e : s.events) {
        agenda::ICSRecord record;
        // Ties the event to its calendar by UUID, even when no calendar change was sent in this
        // session.
        record.calendarUUID = s.calendarUUID;
        record.syncID = e.uid;
        record.ics = eventICS(e);
        if (!change(e.uid, agenda::envelope(record), "event"))
            return failed();
    }
    if (!delivered(link, s.service,
                   Dictionary{{"kz", "end"}, {"session", s.session}, {"state", "finished"}})) {
        std::fprintf(stderr, "phone: the watch did not take the end\n");
        return 1;
    }
    std::printf("session %s finished\n", s.session.c_str());
    std::fflush(stdout);
    return 0;
}

} // namespace phone
