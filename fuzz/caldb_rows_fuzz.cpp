/*
 * Opens an in-memory calendar database through the library, then writes up to 24 rows into it over
 * a second, plain SQLite connection to the same shared cache. The input decides everything about
 * those rows: the table, the row id, and the type and value of each column. That connection is
 * closed and the library's database reset before the walk, which goes from stores to calendars to
 * items and changes summaries on its way. Moves between stores, properties and the change log
 * follow, and a last save with a new event in it aborts the run if it fails.
 */
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/caldb/CalSchema.h"
#include "platform/caldb/CalendarDatabase.h"
#include "tests/platform/caldb/CalAttributeTable.h"

// Rows another client could have written: fuzzed values in every column of every table, put
// in with SQL beside the library's own rows; then every lookup and accessor is walked and a
// save is made. Nothing may crash, and the save must still work.
namespace {

using platform::caldb::ColumnKind;
using platform::caldb::TableId;
using platform::caldb::tableInfo;

// The shared cache lets two connections in this process see one database by opening the same name.
// SQLite keeps such a database only while a connection to it is open, so the library's must stay
// open when the raw one closes.
constexpr const char* kUri = "file:caldb-rows-fuzz?mode=memory&cache=shared";

// A cursor over the fuzzer's bytes, which it doesn't own. Reads stop at the end instead of
// failing: byte then gives 0 and bytes gives what is left, so a row begun on the last byte is
// still completed.
class Input {
public:
    Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool empty() const { return p_ >= end_; }
    uint8_t byte() { return empty() ? 0 : *p_++; }
    std::string bytes(size_t n) {
        // With three bytes left, a request for eight returns those three and leaves the cursor at
        // the end.
        n = std::min<size_t>(n, size_t(end_ - p_));
        std::string out(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        return out;
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// One byte picks the storage type and the bytes after it make the value. The column's declared
// type is not looked at, so text can land where the library expects a number, and the other way
// round.
void bindFuzzed(sqlite3_stmt* stmt, int index, Input& in) {
    switch (in.byte() % 6) {
    case 0:
        sqlite3_bind_null(stmt, index);
        break;
    case 1:
        // The signed cast gives -128 to 127: byte 03 can refer to row 3, while FF gives -1.
        sqlite3_bind_int64(stmt, index, int8_t(in.byte())); // small: rows that may exist
        break;
    case 2: {
        std::string raw = in.bytes(8);
        int64_t v = 0;
        // Big-endian, from as many bytes as there are: 01 02 alone gives 258, and a full eight can
        // reach either end of the 64-bit range.
        for (char c : raw)
            v = (v << 8) | uint8_t(c);
        sqlite3_bind_int64(stmt, index, v);
        break;
    }
    case 3:
        // Multiples of 1000 from -32768000 to 32767000.
        sqlite3_bind_double(stmt, index, double(int16_t(in.byte() << 8 | in.byte())) * 1e3);
        break;
    case 4: {
        // Up to 23 bytes, which may hold zeros or invalid UTF-8. SQLITE_TRANSIENT makes SQLite
        // take its own copy, needed because s is gone before the statement is stepped.
        std::string s = in.bytes(in.byte() % 24);
        sqlite3_bind_text(stmt, index, s.data(), int(s.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        std::string s = in.bytes(in.byte() % 24);
        sqlite3_bind_blob(stmt, index, s.data(), int(s.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

// A change-log row of any type, kind or writer, and the reader's registration.
void insertLogRow(sqlite3* raw, Input& in) {
    // Ignored when an earlier log row of the same input has already registered the client. The
    // name must match the one the change query at the end asks for.
    sqlite3_exec(raw, "INSERT OR IGNORE INTO ChangeClient VALUES ('fuzz', 0, 0, 0)", nullptr,
                 nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    // The SQL is fixed, so a failure to prepare it points to a table or column that has changed,
    // not to the input.
    if (sqlite3_prepare_v2(raw,
                           "INSERT INTO ChangeLog (entity_type, row_id, change_kind, "
                           "writer_client) VALUES (?, ?, ?, ?)",
                           -1, &stmt, nullptr) != SQLITE_OK)
        std::abort();
    for (int i = 1; i <= 4; ++i)
        bindFuzzed(stmt, i, in);
    // The result isn't checked: a row that a constraint refuses is just not added.
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
}

// A named property of any value, under one of a few names the walk reads.
void insertPropertyRow(sqlite3* raw, Input& in) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(raw, "INSERT OR REPLACE INTO Property (name, value) VALUES (?, ?)", -1,
                           &stmt, nullptr) != SQLITE_OK)
        std::abort();
    std::string name = "p" + std::to_string(in.byte() % 4);
    sqlite3_bind_text(stmt, 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
    bindFuzzed(stmt, 2, in);
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
}

void insertRows(sqlite3* raw, Input& in) {
    constexpr TableId tables[] = {TableId::Store, TableId::Calendar, TableId::CalendarItem,
                                  TableId::Participant, TableId::Alarm, TableId::Settings};
    // The cap bounds the time one input can take.
    for (int n = 0; n < 24 && !in.empty(); ++n) {
        // 0 to 5 index the tables above, 6 is a log row and 7 a property; byte 10 gives 2, a
        // CalendarItem. A table added to the list needs the modulo and both branches moved along.
        uint8_t which = in.byte() % 8;
        if (which == 6) {
            insertLogRow(raw, in);
            continue;
        }
        if (which == 7) {
            insertPropertyRow(raw, in);
            continue;
        }
        const auto& info = tableInfo(tables[which]);
        // Names and marks grow together, so they always match in number: columns a and b give
        // "ROWID, a, b" and "?, ?, ?".
        std::string names = "ROWID", marks = "?";
        for (const auto& c : info.columns)
            names += ", " + std::string(c.name), marks += ", ?";
        // REPLACE lets a fuzzed row take the place of one with the same id, including one of the
        // library's own.
        std::string sql = "INSERT OR REPLACE INTO " + std::string(info.name) + " (" + names +
                          ") VALUES (" + marks + ")";
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            std::abort();
        // Ids stay within 1 to 16, so that rows often collide and small fuzzed references often
        // find a row.
        sqlite3_bind_int64(stmt, 1, in.byte() % 16 + 1);
        // SQLite counts parameters from 1 and the first is the ROWID, so column 0 goes to
        // parameter 2.
        for (size_t i = 0; i < info.columns.size(); ++i)
            bindFuzzed(stmt, int(i) + 2, in);
        sqlite3_step(stmt);
        sqlite3_finalize(stmt);
    }
}

// Puts event and task questions alike to every item, whatever its kind. Fuzzed rows can name each
// other, or themselves, as original and detached events, so depth keeps the recursion finite: the
// first item's relatives are read, but theirs are not followed.
void walkItem(const CalDatabaseRef& db, const CalCalendarItemRef& item, int depth) {
    CalCalendarItemCopyUniqueIdentifier(item);
    CalCalendarItemCopySummary(item);
    CalCalendarItemCopyCalendar(item);
    CalCalendarItemIsPhantomMaster(item);
    CalEventGetStartDate(item);
    CalEventGetEndDate(item);
    CalEventCopyLocation_Deprecated(item);
    CalEventIsRecurring(item);
    CalEventGetStatus(item);
    CalEventIsInvite(item);
    CalEventGetParticipationStatus(item);
    CalTaskCopyCompletionDate(item);
    for (const auto& a : CalCalendarItemCopyAttendees(item)) {
        CalAttendeeCopyEmailAddress(a);
        CalAttendeeCopyAddress(a);
        CalAttendeeGetStatus(a);
    }
    if (auto o = CalCalendarItemCopyOrganizer(item))
        CalOrganizerCopyEmailAddress(o);
    for (const auto& alarm : CalCalendarItemCopyAlarms(item))
        CalAlarmHasLocation(alarm);
    // Looks the item up again by the identifier just read from it, which fuzzed rows may share or
    // lack.
    if (auto uid = CalCalendarItemCopyUniqueIdentifier(item))
        CalDatabaseCopyCalendarItemWithUniqueIdentifierInCalendarOrStore(
            db, *uid, kCalEntityTypeCalendarItem, nullptr, nullptr);
    CalDatabaseCopyEntityWithRecordID(db, CalEntityCopyRecordID(item));
    if (depth > 0)
        return;
    if (auto master = CalEventCopyOriginalEvent(item))
        walkItem(db, master, depth + 1);
    for (const auto& d : CalEventCopyDetachedEvents(item))
        walkItem(db, d, depth + 1);
    // Reached at depth 0 only. It leaves the item changed, so the final save has to deal with
    // items built from fuzzed rows.
    CalCalendarItemSetSummary(item, std::string("touched"));
}

void walkCalendar(const CalDatabaseRef& db, const CalCalendarRef& cal) {
    for (const auto& row : caldbtest::calendarAttributes())
        row.get(cal);
    CalCalendarCopyUUID(cal);
    CalCalendarCopyTitle(cal);
    CalCalendarGetColorStringForDisplay(cal);
    CalCalendarCopyStore(cal);
    for (const auto& e : CalCalendarCopyEvents(cal))
        walkItem(db, e, 0);
    for (const auto& t : CalCalendarCopyTasks(cal))
        walkItem(db, t, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The library goes first, because the raw inserts need its tables to be there.
    auto db = CalDatabaseCreateWithOptionsAndPath(6, kUri);
    if (!db)
        std::abort();
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(kUri, &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr) != SQLITE_OK)
        std::abort();
    Input in(data, size);
    insertRows(raw, in);
    // The helpers finalize each statement they prepare; with one still open, sqlite3_close would
    // answer busy and the connection would stay. Closing and resetting both come before the
    // library reads again.
    sqlite3_close(raw);
    CalDatabaseReset(db);

    for (const auto& store : CalDatabaseCopyOfAllStores(db)) {
        for (const auto& row : caldbtest::storeAttributes())
            row.get(store);
        for (const auto& cal : CalStoreCopyCalendars(store))
            walkCalendar(db, cal);
    }
    // These may be null, or calendars the loop above has already walked.
    for (auto cal : {CalDatabaseCopyDefaultLocalCalendar(db),
                     CalDatabaseCopyDefaultCalendarForNewEvents(db),
                     CalDatabaseCopyDefaultCalendarForNewTasks(db)})
        if (cal)
            walkCalendar(db, cal);
    // One kind of item counted, emptied and moved between the stores the rows make.
    auto stores = CalDatabaseCopyOfAllStores(db);
    for (const auto& store : stores) {
        CalStoreCountCalendarItemsWithEntityType(store, kCalEntityTypeEvent);
        CalStoreCountCalendarItemsWithEntityType(store, kCalEntityTypeTask);
        if (auto id = CalStoreCopyExternalID(store))
            CalDatabaseCopyStoreWithExternalID(db, *id);
    }
    // Moving needs two stores. Events go from the first to the second, tasks the other way, and
    // then the second store's events are removed.
    if (stores.size() > 1) {
        CalDatabaseMigrateCalendarsWithEntityTypeLeavingCalendars(
            db, kCalEntityTypeEvent, stores[0], stores[1], CalStoreCopyCalendars(stores[0]));
        CalDatabaseMigrateCalendarsWithEntityType(db, kCalEntityTypeTask, stores[1], stores[0]);
        CalStoreRemoveAllCalendarItemsWithEntityType(db, stores[1], kCalEntityTypeEvent);
        CalStoreCountCalendarItemsWithEntityType(stores[0], kCalEntityTypeTask);
    }
    for (const char* name : {"p0", "p1", "p2", "p3"})
        CalDatabaseCopyProperty(db, name);
    CalDatabaseSetProperty(db, "p0", std::nullopt);
    CalDatabaseCopyLocalStore(db);
    CalShowDeclinedEvents(db);
    CalAlertInviteeDeclines(db);
    bool truncated = false;
    std::vector<CalRecordIDRef> ins, upd, del;
    CalDatabaseGetChangedRecordIDsSinceSequenceNumberForClient(db, "fuzz", 0, &truncated, &ins,
                                                               &upd, &del);
    // The ids come partly from fuzzed log rows, so they may name rows that don't exist.
    for (const auto& list : {ins, upd, del})
        for (const auto& id : list)
            CalDatabaseCopyEntityWithRecordID(db, id);
    auto ev = CalDatabaseCreateEvent(db);
    CalCalendarAddEvent(CalDatabaseCopyDefaultLocalCalendar(db), ev);
    // Covers the new event as well as the summaries changed in walkItem.
    if (CalDatabaseSaveAndFlushCachesWithConflictPolicy(db, kCalDatabaseConflictPolicyOverwrite))
        std::abort();
    return 0;
}
