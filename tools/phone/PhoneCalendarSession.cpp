#include "tools/phone/PhoneCalendarSession.h"

#include "tools/phone/PhoneAgenda.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace phone {

using platform::Data;
using platform::Dictionary;

namespace {

std::string eventICS(const CalendarSession::Event& e) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//velbin//phone//EN\r\nBEGIN:VEVENT\r\nUID:" +
           e.uid + "\r\nSUMMARY:" + e.summary + "\r\nDTSTART:" + e.start + "\r\nDTEND:" + e.end +
           "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

bool delivered(PhoneLink& link, const std::string& service, const Dictionary& step) {
    auto id = link.sendMessage(service, step);
    auto ack = id.ok() ? link.ackFor(*id) : std::nullopt;
    return ack && ack->ok;
}

} // namespace

int runCalendarSession(PhoneLink& link, const CalendarSession& s) {
    const Dictionary start{{"kz", "start"}, {"session", s.session}, {"reset", s.reset}, {"watchSends", false}};
    bool started = false;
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
    auto change = [&](const std::string& id, const Data& data, const char* what) {
        bool ok = delivered(link, s.service,
                            Dictionary{{"kz", "change"}, {"session", s.session}, {"objectIdentifier", id},
                                       {"type", type}, {"data", data}});
        std::printf("  %s %s: %s\n", what, id.c_str(), ok ? "taken" : "refused");
        return ok;
    };
    if (!s.storeAccount.empty() &&
        !change(s.storeAccount,
                agenda::envelope(agenda::StoreRecord{.name = s.storeName, .accountPersistentID = s.storeAccount}),
                "store"))
        return 1;
    // A calendar goes with its store; a delta of events alone only names it.
    if (!s.storeAccount.empty() && !s.calendarUUID.empty() &&
        !change(s.calendarUUID,
                agenda::envelope(agenda::CalendarRecord{.uuid = s.calendarUUID,
                                                        .storePersistentID = s.storeAccount,
                                                        .title = s.calendarTitle,
                                                        .isDefaultEventCalendar = true}),
                "calendar"))
        return 1;
    for (const auto& e : s.events) {
        agenda::ICSRecord record;
        record.calendarUUID = s.calendarUUID;
        record.syncID = e.uid;
        record.ics = eventICS(e);
        if (!change(e.uid, agenda::envelope(record), "event"))
            return 1;
    }
    if (!delivered(link, s.service, Dictionary{{"kz", "end"}, {"session", s.session}, {"state", "finished"}})) {
        std::fprintf(stderr, "phone: the watch did not take the end\n");
        return 1;
    }
    std::printf("session %s finished\n", s.session.c_str());
    std::fflush(stdout);
    return 0;
}

} // namespace phone
