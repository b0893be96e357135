#pragma once

#include "platform/caldb/CalendarDatabase.h"

#include <optional>
#include <string>
#include <vector>

// Calendar items as iCalendar text, through libical: the export writes unfolded lines; the
// import checks the whole text before it changes anything, so a refused text imports nothing.
namespace platform::caldb {

class CalICalendar {
public:
    // Texts above this size are refused unread.
    static constexpr size_t kMaxTextBytes = 8 * 1024 * 1024;
    static constexpr size_t kMaxComponents = 100000;

    static std::string exportItems(const std::vector<CalCalendarItemRef>& items);
    // The top-level items touched (masters, phantom masters, tasks), or none with *error set.
    static std::optional<std::vector<CalCalendarItemRef>>
    importText(const Data& data, const CalDatabaseRef& db, const CalCalendarRef& cal,
               int options, bool includePhantomMaster, Error* error);
};

} // namespace platform::caldb
