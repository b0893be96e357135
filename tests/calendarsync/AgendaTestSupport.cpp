/*
 * Builds a calendar store for each test, with helpers to seed it and to inspect the results.
 * Seeding goes through seed_, while the store under test works on db_, a second handle opened with
 * the same options. Seeded items need a seedSave() call to be saved. The SQL helpers open their
 * own connection for each call, so they see only what has been committed to the file.
 */
#include "tests/calendarsync/AgendaTestSupport.h"

#include "calendarsync/JAVSeenMap.h"
#include "calendarsync/JAVSyncBundle/Models/JAVRecordMap.h"
#include "platform/foundation/DevicePath.h"

#include <sqlite3.h>

namespace storetest {

void AgendaStoreTest::SetUp() {
    NoPairingTest::SetUp();
    environment_ = std::make_shared<JAVEnvironment>();
    environment_->setRecordMap(JAVRecordMap::initWithPath(root_.file("RecordMap.db")));
    environment_->setSeenMap(JAVSeenMap::initWithPath(root_.file("SeenMap.db")));
    seed_ = CalDatabaseCreateWithOptions(6);
    // A failed ASSERT returns from SetUp at once and leaves store_ unset.
    ASSERT_TRUE(seed_);
    CalDatabaseSetClientIdentifier(seed_, "com.velbin.test.seeder");
    db_ = CalDatabaseCreateWithOptions(6);
    ASSERT_TRUE(db_);
    CalDatabaseSetClientIdentifier(db_, "com.velbin.agendakitsync");
    store_ = JAVEventStore::initWithDatabase(db_, environment_);
}

void AgendaStoreTest::TearDown() {
    // The store goes before the base class tears down its part of the fixture.
    store_.reset();
    NoPairingTest::TearDown();
}

void AgendaStoreTest::seedSave() {
    auto error = CalDatabaseSaveAndFlushCachesWithConflictPolicy(seed_,
                                                                 kCalDatabaseConflictPolicyOverwrite);
    // The description is evaluated only on failure, when there is an error to dereference. ASSERT
    // leaves just this helper; the calling test continues.
    ASSERT_FALSE(error) << error->description();
}

// Allows both events and tasks, so calendars in this store can be seeded with either. Nothing is
// saved here.
CalStoreRef AgendaStoreTest::seedStore(int type, const std::string& persistentID) {
    auto s = CalDatabaseCreateStore(seed_);
    CalStoreSetType(s, type);
    CalStoreSetAccountPersistentID(s, persistentID);
    CalStoreSetAllowsEvents(s, true);
    CalStoreSetAllowsTasks(s, true);
    return s;
}

CalCalendarRef AgendaStoreTest::seedCalendar(const CalStoreRef& s, const std::string& uuid,
                                             const std::string& title) {
    auto c = CalDatabaseCreateCalendar(seed_);
    CalEntitySetProperty(seed_, c, "UUID", platform::Value(uuid));
    CalCalendarSetTitle(c, title);
    CalStoreAddCalendar(s, c);
    return c;
}

// The summary is derived from the uid, so uid "a1" gives "Meeting a1", which a test can look up.
CalEventRef AgendaStoreTest::seedEvent(const CalCalendarRef& c, const std::string& uid,
                                       double start, double end) {
    auto e = CalDatabaseCreateEvent(seed_);
    CalCalendarItemSetUniqueIdentifier(e, uid);
    CalCalendarItemSetSummary(e, "Meeting " + uid);
    CalEventSetStartDate(e, start);
    CalEventSetEndDate(e, end);
    CalCalendarAddEvent(c, e);
    return e;
}

CalTaskRef AgendaStoreTest::seedTask(const CalCalendarRef& c, const std::string& uid) {
    auto t = CalDatabaseCreateTask(seed_);
    CalCalendarItemSetUniqueIdentifier(t, uid);
    CalCalendarItemSetSummary(t, "Task " + uid);
    CalCalendarAddTask(c, t);
    return t;
}

std::string AgendaStoreTest::calendarFile() const {
    return platform::DevicePath(kCalDatabaseDevicePath);
}

// Returns nothing for a failed open or prepare, for no row and for a NULL in the first column.
// Only the first two also mark the test as failed.
template <class T>
static std::optional<T> readOne(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::optional<T> value;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails, and it must still be closed;
        // closing null does nothing.
        sqlite3_close(db);
        ADD_FAILURE() << "cannot open " << path;
        return value;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    else if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
        // Only the branch for T is compiled, as neither assignment fits the other type. Text is
        // copied into the string here because finalizing the statement frees SQLite's buffer.
        if constexpr (std::is_same_v<T, int64_t>)
            value = sqlite3_column_int64(stmt, 0);
        else
            value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return value;
}

std::optional<int64_t> AgendaStoreTest::sqlInt(const std::string& sql) const {
    return readOne<int64_t>(calendarFile(), sql);
}

std::optional<std::string> AgendaStoreTest::sqlText(const std::string& sql) const {
    return readOne<std::string>(calendarFile(), sql);
}

// COUNT(*) yields a row even when nothing matches, so 0 means no matches and -1 means the query
// failed. Both arguments are pasted in as SQL: text values need their own quotes, and "1" counts
// all rows.
int64_t AgendaStoreTest::rows(const std::string& table, const std::string& where) const {
    return sqlInt("SELECT COUNT(*) FROM " + table + " WHERE " + where).value_or(-1);
}

void AgendaStoreTest::sqlExec(const std::string& sql) const {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(calendarFile().c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    // EXPECT rather than ASSERT, so that the message is freed and the connection closed after a
    // failed statement too.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

// Reads the file that SetUp gave to the seen map, not the calendar database; -1 again means the
// query failed.
int64_t AgendaStoreTest::seenRows() const {
    return readOne<int64_t>(root_.file("SeenMap.db"), "SELECT COUNT(*) FROM seendata").value_or(-1);
}

} // namespace storetest
