#pragma once

// A fresh calendar database seeded by another client, an event store on its own handle over
// the same file, and reads of the file with SQLite itself.

#include "calendarsync/JAVEnvironment.h"
#include "calendarsync/JAVEventStore.h"
#include "platform/caldb/CalendarDatabase.h"
#include "tests/calendarsync/StoreTestSupport.h"

#include <memory>
#include <optional>
#include <string>

namespace storetest {

class AgendaStoreTest : public NoPairingTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The seeding client's handle and its save.
    void seedSave();
    CalStoreRef seedStore(int type, const std::string& persistentID);
    CalCalendarRef seedCalendar(const CalStoreRef& store, const std::string& uuid,
                                const std::string& title = "Work");
    CalEventRef seedEvent(const CalCalendarRef& calendar, const std::string& uid,
                          double start = 1000, double end = 2000);
    CalTaskRef seedTask(const CalCalendarRef& calendar, const std::string& uid);
    // The event store's own queue empties (deletions are queued).
    void flush() { store_->_flushQueue(); }

    // One value of the calendar file, read with SQLite; none when no row matches.
    std::optional<int64_t> sqlInt(const std::string& sql) const;
    std::optional<std::string> sqlText(const std::string& sql) const;
    int64_t rows(const std::string& table, const std::string& where = "1") const;
    void sqlExec(const std::string& sql) const;
    // The seen map's rows.
    int64_t seenRows() const;

    std::string calendarFile() const;

    std::shared_ptr<JAVEnvironment> environment_;
    CalDatabaseRef seed_;
    CalDatabaseRef db_;
    std::shared_ptr<JAVEventStore> store_;
};

} // namespace storetest
