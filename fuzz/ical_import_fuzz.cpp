#include <cstdint>
#include <cstdlib>

#include "platform/caldb/CalendarDatabase.h"

// iCalendar text from the phone: imported into a private database, then whatever was
// imported is saved and exported, and the export imported again. Nothing may crash; a
// refused text must leave nothing to save. Each input starts from a fresh database, so a
// crash reproduces from its own input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CalDatabaseRef db = CalDatabaseCreateWithOptionsAndPath(6, ":memory:");
    if (!db)
        std::abort();
    auto cal = CalDatabaseCreateCalendar(db);
    CalStoreAddCalendar(CalDatabaseCopyLocalStore(db), cal);
    if (CalDatabaseSaveAndFlushCachesWithConflictPolicy(db, kCalDatabaseConflictPolicyOverwrite))
        std::abort();
    auto items = CalItemsUpdateFromiCalendarDataWithOptionsIncludingPhantomMaster(
        platform::Data(data, data + size), db, cal, kCalCalendarImportTodos, 1);
    if (items) {
        for (const auto& item : *items) {
            CalEventIsRecurring(item);
            for (const auto& d : CalEventCopyDetachedEvents(item))
                CalEventGetOriginalStartDate(d);
            CalEventOccurrencesExistForEventInDateRange(item, {2020, 1, 1, 0, 0, 0},
                                                        {2030, 1, 1, 0, 0, 0}, 0, "Europe/Paris");
        }
        auto text = CalCreateiCalendarDataWithoutLineFoldingFromCalEntities(*items);
        CalItemsUpdateFromiCalendarDataWithOptionsIncludingPhantomMaster(
            text, db, cal, kCalCalendarImportTodos, 1);
    } else if (!CalCalendarCopyEvents(cal).empty() || !CalCalendarCopyTasks(cal).empty()) {
        std::abort(); // a refused text staged something
    }
    if (CalDatabaseSaveAndFlushCachesWithConflictPolicy(db, kCalDatabaseConflictPolicyOverwrite))
        std::abort();
    CalRemoveCalendar(db, cal);
    if (CalDatabaseSaveAndFlushCachesWithConflictPolicy(db, kCalDatabaseConflictPolicyOverwrite))
        std::abort();
    return 0;
}
