#pragma once

#include "tools/phone/PhoneLink.h"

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

// Prints each step as it is answered; 0 once the watch took the end. The start is tried
// again while the watch refuses it (its calendar daemon starts for the first try).
int runCalendarSession(PhoneLink& link, const CalendarSession& session);

} // namespace phone
