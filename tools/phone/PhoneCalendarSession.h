#pragma once

#include "tools/phone/PhoneLink.h"

#include <optional>
#include <string>
#include <vector>

namespace phone {

// One calendar sync session the phone starts and the watch receives: a store and a calendar
// in it (when a store is given), and events in that calendar, each as the phone's envelope,
// then the end.
struct CalendarSession {
    std::string service = "com.velbin.private.quorl.agendakitsync";
    std::string session;
    bool reset = false;
    std::string storeName;
    std::string storeAccount;
    std::string calendarUUID;
    std::string calendarTitle;
    struct Event {
        std::string uid;
        std::string summary;
        std::string start; // iCalendar UTC form, 20401231T120000Z
        std::string end;
    };
    std::vector<Event> events;
};

// The event an --event UID,SUMMARY,START,END describes; none, with the reason in `complaint`,
// when it has not four parts or its times are not UTC times (20401231T120000Z) with the end
// not before the start.
std::optional<CalendarSession::Event> calendarEvent(const std::string& text,
                                                    std::string* complaint);

// Prints each step as it is answered; 0 once the watch took the end, 3 when the watch ended
// the session (it refused a change, which is not printed as taken). The start is tried
// again while the watch refuses it (its calendar daemon starts for the first try).
int runCalendarSession(PhoneLink& link, const CalendarSession& session);

} // namespace phone
