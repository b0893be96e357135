#pragma once

#include "platform/caldb/AGEvent.h"
#include "platform/caldb/CalendarDatabase.h"

#include <memory>
#include <string>
#include <vector>

// The calendar framework's event store over the same calendar file, on a handle of its own.
// Its saves are logged under the client identifier this process last set on a database
// handle: they are the process's own writes.
class AGEventStore {
public:
    // Spans of saveEvent.
    static constexpr int kSpanThisEvent = 0;
    static constexpr int kSpanFutureEvents = 2;

    // Null when the calendar file cannot be opened.
    static std::shared_ptr<AGEventStore> init();

    // Every master (in any calendar) whose UID is `identifier`, in row order.
    std::vector<std::shared_ptr<AGEvent>>
    calendarItemsWithExternalIdentifier(const std::string& identifier);
    // The occurrence of the master with that row number that starts at `occurrenceDate`: its
    // detached item when it has one, else the occurrence itself; null when it has none then.
    std::shared_ptr<AGEvent> eventForUID(const platform::Value& masterRow,
                                         CalAbsoluteTime occurrenceDate);
    // Span 0 applies the event's changes to that occurrence alone (an occurrence not detached
    // yet becomes a detached item); span 2 to the master. With `commit` the file is written.
    bool saveEvent(const std::shared_ptr<AGEvent>& event, int span, bool commit,
                   platform::Error* error);
    bool commit(platform::Error* error);

    const CalDatabaseRef& database() const { return db_; }

private:
    explicit AGEventStore(CalDatabaseRef db) : db_(std::move(db)) {}
    CalEventRef detach(const std::shared_ptr<AGEvent>& occurrence);
    bool apply(const std::shared_ptr<AGEvent>& event, const CalEventRef& target,
               platform::Error* error);

    CalDatabaseRef db_;
};
