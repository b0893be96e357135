// The record map on a file: rows, the always-open transaction, restarts, failures and files
// that are not ours.
#include "calendarsync/JAVSyncBundle/Models/JAVRecordMap.h"

#include "platform/caldb/CalRecordID.h"
#include "platform/log/Logger.h"
#include "tests/calendarsync/StoreTestSupport.h"

#include <fstream>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace storetest {
namespace {

// Runs a record map against SQLite files in the test's own folder and checks it from two sides:
// through the map's own lookups, and through a second, read-only connection. The map works inside
// an open transaction, so its edits show in its own reads at once, reach the second connection
// only after commit(), and are dropped by reset(). A record is known by its entity type and row
// together. The last tests give the map files it cannot use and check what its calls answer then.
CalRecordIDRef recordID(int type, int64_t row) {
    // Each call makes a new object, so a test that names recordID(2, 7) twice also shows that the
    // map compares type and row, not pointers.
    return std::make_shared<const platform::caldb::CalRecordID>(type, row, 0);
}

class JAVRecordMapTest : public NoPairingTest {
protected:
    std::string path() const { return root_.file("RecordMap.db"); }
    std::shared_ptr<JAVRecordMap> open() { return JAVRecordMap::initWithPath(path()); }
    // Rows as another connection sees them once committed.
    int committedRows() const {
        sqlite3* db = nullptr;
        // Stays -1 when the open or the query fails, so a failed read cannot pass for an empty
        // table, which gives 0.
        int n = -1;
        if (sqlite3_open_v2(path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
            sqlite3_exec(
                db, "SELECT COUNT(*) FROM record",
                [](void* out, int, char** v, char**) {
                    *static_cast<int*>(out) = atoi(v[0]);
                    // A nonzero answer would make sqlite3_exec abort the query.
                    return 0;
                },
                &n, nullptr);
        // Also runs after a failed open: SQLite usually hands out a handle even then, and closing
        // null does nothing.
        sqlite3_close(db);
        return n;
    }
    // "rowid|entityType|entityRowID|UUID" of each committed row, in rowid order.
    static std::vector<std::string> committedRecords(const std::string& file) {
        sqlite3* db = nullptr;
        // An unreadable file gives an empty list, just as an empty table does, so callers compare
        // with rows they expect to be there.
        std::vector<std::string> rows;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
            sqlite3_exec(
                db,
                "SELECT rowid || '|' || entityType || '|' || entityRowID || '|' || UUID "
                "FROM record ORDER BY rowid",
                [](void* out, int, char** v, char**) {
                    static_cast<std::vector<std::string>*>(out)->push_back(v[0]);
                    return 0;
                },
                &rows, nullptr);
        sqlite3_close(db);
        return rows;
    }
};

TEST_F(JAVRecordMapTest, TheSameRecordTwiceLeavesOneRowWithTheSecondIdentifier) {
    // The per-row lines are debug lines.
    platform::log::Logger::setDebugEnabled(true);
    auto map = open();
    EXPECT_EQ(map->count(), 0u);
    map->setIdentifier("first::CAL", recordID(2, 7));
    map->setIdentifier("second::CAL", recordID(2, 7));
    // The same row number under another type is another record, so this adds the second row.
    map->setIdentifier("other", recordID(3, 7));
    EXPECT_EQ(map->count(), 2u);
    EXPECT_EQ(map->identifierForRecordID(recordID(2, 7)), "second::CAL");
    EXPECT_EQ(log_.count("setIdentifier_insert:first::CAL"), 1u);
    EXPECT_EQ(log_.count("setIdentifier_update:second::CAL"), 1u);
    // The switch is shared by the whole process, so it is turned off again before later tests
    // count log lines.
    platform::log::Logger::setDebugEnabled(false);

    // The identifier and the record must both match: the replaced identifier, a neighbouring row
    // and an absent identifier all answer no.
    EXPECT_TRUE(map->isIdentifierPresent("second::CAL", recordID(2, 7)));
    EXPECT_FALSE(map->isIdentifierPresent("first::CAL", recordID(2, 7)));
    EXPECT_FALSE(map->isIdentifierPresent("second::CAL", recordID(2, 8)));
    EXPECT_FALSE(map->isIdentifierPresent(std::nullopt, recordID(2, 7)));

    map->deleteIdentifierForRecordID(recordID(2, 7));
    EXPECT_EQ(map->identifierForRecordID(recordID(2, 7)), std::nullopt);
    EXPECT_EQ(map->count(), 1u);
}

// With debug lines the map looks a record up first, to say whether it inserts or updates;
// without them one statement does either. Both keep the record's row and its rowid.
TEST_F(JAVRecordMapTest, ASecondIdentifierTakesTheRowOfTheFirst) {
    for (bool debug : {true, false}) {
        SCOPED_TRACE(debug ? "with debug lines" : "without debug lines");
        // Each pass has its own file, so rowids start at 1 both times.
        const std::string file = root_.file(debug ? "Debug.db" : "Plain.db");
        platform::log::Logger::setDebugEnabled(debug);
        auto map = JAVRecordMap::initWithPath(file);
        map->setIdentifier("first::CAL", recordID(2, 7));
        map->setIdentifier("other", recordID(3, 7));
        // Set after record (3, 7) has taken rowid 2. Deleting and inserting again would move
        // record (2, 7) to rowid 3; the expected list has it still at 1.
        map->setIdentifier("second::CAL", recordID(2, 7));
        // The rows are read through another connection, which sees nothing before this.
        EXPECT_TRUE(map->commit());
        platform::log::Logger::setDebugEnabled(false);
        EXPECT_EQ(committedRecords(file),
                  (std::vector<std::string>{"1|2|7|second::CAL", "2|3|7|other"}));
    }
}

// Mappings set together make the rows they make one at a time, with their rowids: more than a
// statement's chunk, a record named twice (the later identifier wins) and an invalid mapping
// (logged and left out), with and without debug lines.
TEST_F(JAVRecordMapTest, MappingsSetTogetherMakeTheRowsOfMappingsSetOneByOne) {
    std::vector<JAVRecordMapping> mappings;
    for (int64_t row = 1; row <= 150; ++row)
        mappings.emplace_back("event-" + std::to_string(row) + "::CAL", recordID(2, row));
    // Record (2, 5) is already in the list as event-5::CAL; it must keep rowid 5 and take this
    // identifier.
    mappings.emplace_back("renamed::CAL", recordID(2, 5));
    // Makes no row and uses up no rowid, so the calendar mapping after it gets rowid 151.
    mappings.emplace_back(std::nullopt, recordID(2, 151));
    mappings.emplace_back("calendar", recordID(1, 3));
    // The file filled one mapping at a time is the yardstick for both passes below.
    auto one = JAVRecordMap::initWithPath(root_.file("OneByOne.db"));
    for (const auto& [identifier, id] : mappings)
        one->setIdentifier(identifier, id);
    EXPECT_TRUE(one->commit());
    const auto expected = committedRecords(root_.file("OneByOne.db"));
    // 153 mappings less one repeat and one invalid leave 151 rows. The check also stops two
    // unreadable files from comparing equal as empty lists.
    ASSERT_EQ(expected.size(), 151u);
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "with debug lines" : "without debug lines");
        const std::string file = root_.file(debug ? "Debug.db" : "Plain.db");
        platform::log::Logger::setDebugEnabled(debug);
        // The one-by-one run and the earlier pass logged the invalid mapping too; clearing leaves
        // only this pass to be counted.
        log_.clear();
        auto map = JAVRecordMap::initWithPath(file);
        map->setIdentifiers(mappings);
        EXPECT_TRUE(map->commit());
        platform::log::Logger::setDebugEnabled(false);
        EXPECT_EQ(committedRecords(file), expected);
        EXPECT_EQ(log_.countAtLevel("setIdentifier: passed invalid parameters.",
                                    platform::log::kLevelError),
                  1u);
    }
}

TEST_F(JAVRecordMapTest, InvalidParametersChangeNothing) {
    auto map = open();
    map->setIdentifier("kept", recordID(1, 1));
    struct Case {
        const char* name;
        std::optional<std::string> identifier;
        CalRecordIDRef id;
    };
    // The first two cases aim at the record that already holds "kept", so a wrongly accepted call
    // would show as a changed identifier, not only as a changed count.
    const Case cases[] = {{"empty identifier", std::string(), recordID(1, 1)},
                          {"no identifier", std::nullopt, recordID(1, 1)},
                          {"no record ID", std::string("x"), nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_.clear();
        map->setIdentifier(c.identifier, c.id);
        EXPECT_EQ(log_.countAtLevel("setIdentifier: passed invalid parameters.",
                                    platform::log::kLevelError),
                  1u);
        EXPECT_EQ(map->identifierForRecordID(recordID(1, 1)), "kept");
        EXPECT_EQ(map->count(), 1u);
    }
    EXPECT_EQ(map->identifierForRecordID(nullptr), std::nullopt);
    map->deleteIdentifierForRecordID(nullptr);
    EXPECT_EQ(map->count(), 1u);
}

TEST_F(JAVRecordMapTest, ResetDropsWhatWasNotCommittedAndACommitSurvivesARestart) {
    auto map = open();
    map->setIdentifier("dropped", recordID(2, 1));
    // The map's own reset(), which drops the pending edits and leaves the map usable.
    map->reset();
    EXPECT_EQ(map->count(), 0u);

    map->setIdentifier("kept", recordID(2, 2));
    platform::Error error;
    EXPECT_TRUE(map->commit(&error));
    EXPECT_EQ(committedRows(), 1);
    map->setIdentifier("uncommitted", recordID(2, 3));
    // The shared pointer's reset(), not the map's: it lets go of the map while a row is still
    // pending, as a restart would.
    map.reset();

    auto again = open();
    EXPECT_EQ(again->identifierForRecordID(recordID(2, 2)), "kept");
    EXPECT_EQ(again->identifierForRecordID(recordID(2, 3)), std::nullopt);
    again->removeAllRecords();
    EXPECT_EQ(again->count(), 0u);
    // The map's own connection already counts 0 here, while the other one still sees the committed
    // row.
    EXPECT_EQ(committedRows(), 1) << "removal waits for the next commit";
    EXPECT_TRUE(again->commit());
    EXPECT_EQ(committedRows(), 0);
}

// COMMIT needs the file to itself; another connection reading it makes COMMIT fail. The
// verdict must come from COMMIT, and the map goes on with its transaction afterwards.
TEST_F(JAVRecordMapTest, AFailingCommitAnswersNoWithTheSqliteCode) {
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &reader), SQLITE_OK);
    // The table is made before BEGIN, so the schema is in the file when the map opens it. The
    // SELECT inside the transaction then holds a shared lock until the reader's COMMIT.
    ASSERT_EQ(sqlite3_exec(reader,
                           "CREATE TABLE record(rowid INTEGER PRIMARY KEY ASC, entityType INT, "
                           "entityRowID INT, UUID TEXT); CREATE UNIQUE INDEX entityIndex ON "
                           "record (entityType, entityRowID); BEGIN; SELECT * FROM record;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);

    auto map = open();
    // This write can go ahead beside a reader, since SQLite needs the exclusive lock only when it
    // commits.
    map->setIdentifier("pending", recordID(2, 1));
    platform::Error error;
    EXPECT_FALSE(map->commit(&error));
    EXPECT_EQ(error.domain(), "AgendakitSync");
    EXPECT_EQ(error.code(), SQLITE_BUSY);
    EXPECT_FALSE(error.description().empty());

    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    // Nothing is set again before this second try: the row that failed to commit was kept pending
    // and now reaches the file.
    EXPECT_TRUE(map->commit(&error));
    EXPECT_EQ(committedRows(), 1);
}

TEST_F(JAVRecordMapTest, AFileThatIsNotSqliteFindsNothingAndNeverRaises) {
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the map opens it. SQLite reads the header late: the open succeeds and the first statement
    // fails.
    std::ofstream(path(), std::ios::binary) << std::string(4096, 'x');
    auto map = open();
    map->setIdentifier("x", recordID(2, 1));
    EXPECT_EQ(map->identifierForRecordID(recordID(2, 1)), std::nullopt);
    EXPECT_FALSE(map->isIdentifierPresent("x", recordID(2, 1)));
    // A count that cannot be read answers this number rather than 0, so it does not look like an
    // empty map.
    EXPECT_EQ(map->count(), 2147483647u);
    map->commit(); // nothing was pending: COMMIT has nothing to fail on
    map->reset();
    map->removeAllRecords();
    EXPECT_GE(log_.count("SQL not understood"), 1u);
}

TEST_F(JAVRecordMapTest, AnUnopenableFileIsLoggedAndFindsNothing) {
    // SQLite creates a missing file but not missing folders, so the open itself fails. A map is
    // still returned, and its lookups find nothing.
    auto map = JAVRecordMap::initWithPath(root_.file("missing/dir/RecordMap.db"));
    EXPECT_EQ(log_.countAtLevel("Sqlite create failed, path: ", platform::log::kLevelError), 1u);
    map->setIdentifier("x", recordID(2, 1));
    EXPECT_EQ(map->identifierForRecordID(recordID(2, 1)), std::nullopt);
    EXPECT_EQ(map->count(), 2147483647u);
    platform::Error error;
    EXPECT_FALSE(map->commit(&error));
}

TEST_F(JAVRecordMapTest, WithoutAPathTheMapUsesAPrivateTemporaryDatabase) {
    auto map = JAVRecordMap::initWithPath(std::nullopt);
    map->setIdentifier("temp", recordID(6, 1));
    EXPECT_TRUE(map->commit());
    // Read through the same map, because no other connection can reach a private temporary
    // database.
    EXPECT_EQ(map->identifierForRecordID(recordID(6, 1)), "temp");
}

} // namespace
} // namespace storetest
