// A second client of the calendar file for the two-process tests: each command opens the
// database under the device root, does one thing and prints what the test checks.
#include "platform/caldb/CalendarDatabase.h"
#include "platform/foundation/PropertyList.h"
#include "tests/platform/caldb/CalAttributeTable.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

CalDatabaseRef openAs(const std::string& client) {
    auto db = CalDatabaseCreateWithOptions(6);
    if (db)
        CalDatabaseSetClientIdentifier(db, client);
    return db;
}

int save(const CalDatabaseRef& db) {
    auto error = CalDatabaseSaveAndFlushCachesWithConflictPolicy(db, kCalDatabaseConflictPolicyOverwrite);
    if (error) {
        std::cerr << "save failed: " << error->description() << "\n";
        return 1;
    }
    return 0;
}

int dump(const std::string& persistentID, const std::string& uuid) {
    auto db = openAs("dumper");
    auto store = db ? CalDatabaseCopyStoreWithPersistentID(db, persistentID) : nullptr;
    auto cal = db ? CalDatabaseCopyCalendarWithUUID(db, uuid) : nullptr;
    if (!store || !cal)
        return 2;
    for (const auto& row : caldbtest::storeAttributes())
        std::cout << row.name << "=" << row.get(store) << "\n";
    for (const auto& row : caldbtest::calendarAttributes())
        std::cout << row.name << "=" << row.get(cal) << "\n";
    std::cout << "CalCalendarCopyUUID=" << caldbtest::text(CalCalendarCopyUUID(cal)) << "\n";
    std::cout << "CalShowDeclinedEvents=" << caldbtest::text(CalShowDeclinedEvents(db)) << "\n";
    std::cout << "CalAlertInviteeDeclines=" << caldbtest::text(CalAlertInviteeDeclines(db)) << "\n";
    return 0;
}

int addEvents(const std::string& client, const std::string& uidPrefix, int count) {
    auto db = openAs(client);
    auto cal = db ? CalDatabaseCopyDefaultLocalCalendar(db) : nullptr;
    if (!cal)
        return 2;
    std::vector<CalEventRef> events;
    for (int i = 0; i < count; ++i) {
        auto ev = CalDatabaseCreateEvent(db);
        std::string uid = count == 1 ? uidPrefix : uidPrefix + "-" + std::to_string(i);
        CalCalendarItemSetUniqueIdentifier(ev, uid);
        CalCalendarItemSetSummary(ev, "summary " + uid);
        CalEventSetStartDate(ev, 1000.0 + i);
        CalCalendarAddEvent(cal, ev);
        events.push_back(ev);
    }
    if (save(db))
        return 1;
    if (count == 1)
        std::cout << CalCalendarItemGetRowID(events[0]) << "\n";
    return 0;
}

int setSummary(const std::string& client, const std::string& uid, const std::string& summary) {
    auto db = openAs(client);
    auto ev = db ? CalDatabaseCopyEventWithUniqueIdentifierInStore(db, uid, nullptr) : nullptr;
    if (!ev)
        return 2;
    CalCalendarItemSetSummary(ev, summary);
    return save(db);
}

int removeEvent(const std::string& client, const std::string& uid) {
    auto db = openAs(client);
    auto ev = db ? CalDatabaseCopyEventWithUniqueIdentifierInStore(db, uid, nullptr) : nullptr;
    if (!ev)
        return 2;
    CalRemoveEvent(db, ev);
    return save(db);
}

int eventRow(const std::string& uid) {
    auto db = openAs("reader");
    auto ev = db ? CalDatabaseCopyEventWithUniqueIdentifierInStore(db, uid, nullptr) : nullptr;
    std::cout << (ev ? CalCalendarItemGetRowID(ev) : -1) << "\n";
    return 0;
}

// Reads the default local calendar until it holds `expected` events: every read must see
// either none of the writer's events or all of them, each complete.
int readUntil(size_t expected, int seconds) {
    auto db = openAs("reader");
    auto cal = db ? CalDatabaseCopyDefaultLocalCalendar(db) : nullptr;
    if (!cal)
        return 2;
    std::cout << "ready" << std::endl;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int reads = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        CalDatabaseReset(db);
        auto events = CalCalendarCopyEvents(cal);
        ++reads;
        if (!events.empty() && events.size() != expected) {
            std::cout << "partial " << events.size() << "\n";
            return 1;
        }
        for (const auto& ev : events)
            if (!CalCalendarItemCopySummary(ev)) {
                std::cout << "incomplete row\n";
                return 1;
            }
        if (events.size() == expected) {
            std::cout << "complete after " << reads << " reads\n";
            return 0;
        }
    }
    std::cout << "timed out\n";
    return 1;
}

// "<events> <tasks>" of the local store ("local") or the store of an external identifier.
int counts(const std::string& store) {
    auto db = openAs("reader");
    auto found = !db                ? nullptr
                 : store == "local" ? CalDatabaseCopyLocalStore(db)
                                    : CalDatabaseCopyStoreWithExternalID(db, store);
    if (!found)
        return 2;
    std::cout << CalStoreCountCalendarItemsWithEntityType(found, kCalEntityTypeEvent) << " "
              << CalStoreCountCalendarItemsWithEntityType(found, kCalEntityTypeTask) << "\n";
    return 0;
}

// The property as an XML property list, or "none".
int property(const std::string& name) {
    auto db = openAs("reader");
    if (!db)
        return 2;
    auto value = CalDatabaseCopyProperty(db, name);
    auto xml = value ? platform::writeXmlPropertyList(*value)
                     : platform::Result<platform::Data>(platform::Data());
    if (!value || !xml) {
        std::cout << "none\n";
        return 0;
    }
    std::cout << std::string(xml->begin(), xml->end());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() == 3 && a[0] == "dump")
        return dump(a[1], a[2]);
    if (a.size() == 4 && a[0] == "add-events")
        return addEvents(a[1], a[2], std::stoi(a[3]));
    if (a.size() == 4 && a[0] == "set-summary")
        return setSummary(a[1], a[2], a[3]);
    if (a.size() == 3 && a[0] == "remove-event")
        return removeEvent(a[1], a[2]);
    if (a.size() == 2 && a[0] == "event-row")
        return eventRow(a[1]);
    if (a.size() == 3 && a[0] == "read-until")
        return readUntil(size_t(std::stoul(a[1])), std::stoi(a[2]));
    if (a.size() == 2 && a[0] == "counts")
        return counts(a[1]);
    if (a.size() == 2 && a[0] == "property")
        return property(a[1]);
    std::cerr << "usage: caldb_client "
                 "counts|property|dump|add-events|set-summary|remove-event|event-row|read-until\n";
    return 64;
}
