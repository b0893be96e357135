/*
 * Exercises the SQLite wrapper from opening a file to key-value storage, on memory databases and
 * on files in a directory of the test's own. SQL runs through blocks that receive cached
 * statements and return an SQLite code; certain codes make the file re-open, bring its schemas
 * back and run the block once more. A schema's tables and stored version are settled when it is
 * added. Failures arrive as exceptions, which raised() catches so that their name, reason and
 * userInfo can be compared.
 */
#include "calendarsync/ZULSQFile.h"

#include "calendarsync/ZULSQException.h"
#include "calendarsync/ZULSQKeyValueStore.h"
#include "calendarsync/ZULSQStatement.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/DevicePath.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::Clock;

namespace {

// A schema with one table and a fixed version that records what the file asks of it. It takes its
// table name and its version key from the same string, so two of them with different names do not
// collide.
class RecordingSchema : public ZULSQSchema {
public:
    RecordingSchema(std::string name, int32_t version) : name_(std::move(name)), version_(version) {}
    void createTables() override {
        ++created;
        // Runs when the schema is added and again at each re-open, so it must tolerate a table
        // that already exists in a file on disk.
        executeSql("create table if not exists " + name_ + " (v integer)");
    }
    int32_t currentVersion() override { return version_; }
    void migrateFrom(int32_t stored) override { migrations.push_back(stored); }
    std::string instanceName() override { return name_; }

    int created = 0;
    std::vector<int32_t> migrations;

private:
    std::string name_;
    int32_t version_;
};

class ZULSQFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process number and test name together keep parallel runs and neighbouring tests apart.
        // Leftovers are removed but the directory is not created, which leaves that to the code
        // that opens the file.
        dir_ = fs::temp_directory_path() / ("zulsq-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::shared_ptr<ZULSQFile> memoryFile() { return ZULSQFile::createWithPath(":memory:"); }

    // The stored version row of `name`, or nullopt when there is none.
    static std::optional<int64_t> versionRow(ZULSQFile& file, const std::string& name) {
        std::optional<int64_t> row;
        file.parseSqlAndRun("select value from _SQ_Versions where key = ?", [&](ZULSQStatement& s) {
            s.bindString(name);
            // Only a row fills the result. Without one the optional stays empty, and the block
            // still reports success, so a missing version is not taken for an SQL failure.
            if (s.step() == SQLITE_ROW)
                row = s.fetchInteger();
            return SQLITE_OK;
        });
        return row;
    }

    fs::path dir_;
};

// Returns a copy of the exception so that several of its fields can be checked. If nothing is
// thrown, the failure is recorded and an empty exception comes back, so the caller's comparisons
// run on and may fail as well.
template <class F>
ZULSQException raised(F f) {
    try {
        f();
    } catch (const ZULSQException& e) {
        return e;
    }
    ADD_FAILURE() << "nothing raised";
    return ZULSQException("", "");
}

TEST_F(ZULSQFileTest, TimeStampTemplateNamesANewFileAtEachOpen) {
    auto clock = Clock::installManual();
    // The clock is set by hand because the name depends on the time. One second of difference must
    // be enough for two names.
    clock->setWallNow(std::chrono::system_clock::from_time_t(1'800'000'000));
    auto stamped = (dir_ / "sub" / "log-%t.db").string();
    auto first = ZULSQFile::createWithPath(stamped);
    clock->setWallNow(std::chrono::system_clock::from_time_t(1'800'000'001));
    auto second = ZULSQFile::createWithPath(stamped);
    EXPECT_NE(first->path(), second->path());
    EXPECT_EQ(fs::path(first->path()).parent_path(), fs::path(second->path()).parent_path());
    EXPECT_TRUE(fs::exists(first->path()));
    EXPECT_TRUE(fs::exists(second->path()));
    // path() gives the expanded name and pathTemplate() the text as it was passed in, so the
    // placeholder survives for a later expansion.
    EXPECT_EQ(first->path().find("%t"), std::string::npos);
    EXPECT_EQ(first->pathTemplate(), stamped);
    // Nobody but the owner may write into the directory.
    EXPECT_EQ(fs::status(dir_ / "sub").permissions() & (fs::perms::group_write | fs::perms::others_write),
              fs::perms::none);

    auto plain = (dir_ / "plain.db").string();
    // Without a placeholder the path is used as given, however far the clock moves.
    EXPECT_EQ(ZULSQFile::createWithPath(plain)->path(), plain);
    clock->setWallNow(std::chrono::system_clock::from_time_t(1'800'000'100));
    EXPECT_EQ(ZULSQFile::createWithPath(plain)->path(), plain);
    // The plain path is absolute, so the URL has three slashes after "file:", and the path taken
    // from it equals the plain one.
    EXPECT_EQ(ZULSQFile::createWithURL("file://" + plain)->path(), plain);
}

TEST_F(ZULSQFileTest, MemoryPathSkipsTheDirectory) {
    auto file = memoryFile();
    EXPECT_EQ(file->path(), ":memory:");
    // The special name must reach SQLite untouched. Treated as a path, it would leave a file of
    // that name in the working directory.
    EXPECT_FALSE(fs::exists(":memory:"));
    file->executeSql("create table t (a integer)");
}

TEST_F(ZULSQFileTest, OpenFailureAndAnOccupiedParentRaiseOpenDatabase) {
    fs::create_directories(dir_);
    { std::ofstream(dir_ / "blocker") << "x"; }
    // The parent is a regular file, so neither the directory nor the database can be made. The
    // caller sees the open failure with SQLite's code and texts, and not an error of the file
    // system library.
    auto e = raised([&] { ZULSQFile::createWithPath((dir_ / "blocker" / "f.db").string()); });
    EXPECT_EQ(e.name(), "ZULSQOpenDatabase");
    EXPECT_EQ(e.reason(), "Cannot open database for writing");
    ASSERT_TRUE(e.userInfo());
    EXPECT_TRUE(e.userInfo()->find("SQLErrString") != e.userInfo()->end());
    EXPECT_TRUE(e.userInfo()->find("SQLErrMessage") != e.userInfo()->end());
    EXPECT_NE(e.userInfo()->find("SQLErrCode")->second.asInt(), 0);
}

TEST_F(ZULSQFileTest, VersionOneSchemaGetsNoRowAndNoMigration) {
    auto file = memoryFile();
    auto schema = std::make_shared<RecordingSchema>("one", 1);
    file->addSchema(schema);
    EXPECT_EQ(schema->created, 1);
    EXPECT_TRUE(schema->migrations.empty());
    // Version 1 is the starting point and is not stored. An absent row therefore has to be read as
    // version 1 and not as an unknown state.
    EXPECT_FALSE(versionRow(*file, "one"));
    EXPECT_EQ(schema->db(), file.get());
}

TEST_F(ZULSQFileTest, SchemaMigratesFromTheStoredVersion) {
    auto path = (dir_ / "m.db").string();
    {
        // The scope releases the first file object, so the second one has to read the version back
        // from disk.
        auto file = ZULSQFile::createWithPath(path);
        file->addSchema(std::make_shared<RecordingSchema>("s", 2));
        EXPECT_EQ(versionRow(*file, "s"), 2);
    }
    auto file = ZULSQFile::createWithPath(path);
    auto schema = std::make_shared<RecordingSchema>("s", 3);
    file->addSchema(schema);
    // The schema is asked to migrate once, from the stored 2 and not from 1. The row moves on to
    // 3, so opening again at version 3 would find nothing to migrate.
    EXPECT_EQ(schema->migrations, std::vector<int32_t>{2});
    EXPECT_EQ(versionRow(*file, "s"), 3);
}

TEST_F(ZULSQFileTest, CachePreparesOnceAndAgainAfterABootstrap) {
    auto file = memoryFile();
    auto schema = std::make_shared<RecordingSchema>("c", 1);
    file->addSchema(schema);
    auto ok = [](ZULSQStatement& s) { return s.step(); };
    const std::string sql = "select count(*) from c";
    // Adding the schema prepares statements of its own, so only the difference from here is
    // compared.
    auto before = file->statementsPrepared();
    file->parseSqlAndRun(sql, ok);
    file->parseSqlAndRun(sql, ok);
    EXPECT_EQ(file->statementsPrepared(), before + 1);

    // A block answering 1 re-opens the file once; the schema comes back and the second run
    // gets the text prepared on the new connection.
    int runs = 0;
    auto beforeBootstrap = file->statementsPrepared();
    file->parseSqlAndRun(sql, [&](ZULSQStatement& s) {
        // The first run reports an error without touching the statement, which is enough to cause
        // a re-open: the returned code decides, not the state of the connection.
        if (++runs == 1)
            return SQLITE_ERROR;
        // A statement belongs to the connection that prepared it. This shows that the cached one
        // was replaced and not carried over to the new connection.
        EXPECT_EQ(sqlite3_db_handle(s.parsed()), file->db());
        return s.step();
    });
    EXPECT_EQ(runs, 2);
    // A memory database disappears with its connection. The second createTables() call is what
    // makes table c exist again for the repeated query.
    EXPECT_EQ(schema->created, 2);
    // Only an increase is required, because bringing the schema back may prepare statements too.
    EXPECT_GT(file->statementsPrepared(), beforeBootstrap);
    auto afterBootstrap = file->statementsPrepared();
    file->parseSqlAndRun(sql, ok);
    EXPECT_EQ(file->statementsPrepared(), afterBootstrap);
}

TEST_F(ZULSQFileTest, BlockResultsAndTheSingleReopen) {
    auto file = memoryFile();
    for (int code : {SQLITE_OK, SQLITE_ROW, SQLITE_DONE}) {
        int runs = 0;
        // The comma operator counts the run and then returns the code. All three codes are normal
        // ends of a block, so none causes a second run.
        file->parseSqlAndRun("select 1", [&](ZULSQStatement&) { return ++runs, code; });
        EXPECT_EQ(runs, 1) << code;
    }
    int runs = 0;
    auto e = raised([&] {
        // The block fails both times. After the second failure the file raises and does not
        // re-open again, which keeps a lasting error from looping.
        file->parseSqlAndRun("select 1", [&](ZULSQStatement&) { return ++runs, SQLITE_ERROR; });
    });
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(e.name(), "ZULSQParse");
    EXPECT_EQ(e.reason(), "Error parsing or executing SQL in parseSql:andExecute:");
    ASSERT_TRUE(e.userInfo());

    // Codes outside the re-open set raise without a second run.
    runs = 0;
    EXPECT_THROW(file->parseSqlAndRun("select 1",
                                      [&](ZULSQStatement&) { return ++runs, SQLITE_BUSY; }),
                 ZULSQException);
    EXPECT_EQ(runs, 1);
}

TEST_F(ZULSQFileTest, BindAndFetchCursors) {
    auto file = memoryFile();
    file->executeSql("create table t (a integer, b text)");
    file->parseSqlAndRun("insert into t (a, b) values (?, ?)", [](ZULSQStatement& s) {
        // Each bind call fills the next parameter and moves on, so the order of calls must follow
        // the question marks. With two parameters the third call is out of bounds.
        EXPECT_EQ(s.bindCount(), 2);
        EXPECT_TRUE(s.bindInteger(5));
        EXPECT_TRUE(s.bindString(std::string("x")));
        auto e = raised([&] { s.bindInteger(6); });
        EXPECT_EQ(e.name(), "SQLBindError");
        EXPECT_EQ(e.reason(), "Index out of bounds");
        // The bounds are checked by the wrapper itself, so there is no SQLite error to attach.
        EXPECT_FALSE(e.userInfo());
        return s.step();
    });
    file->parseSqlAndRun("insert into t (a) values (?)", [](ZULSQStatement& s) {
        s.bindInteger(7);
        return s.step();
    });
    std::vector<int32_t> seen;
    file->parseSqlAndRun("select a from t order by a", [&](ZULSQStatement& s) {
        // Fetching has a cursor as well: each fetch takes the next column, and each step starts
        // again at the first. With one column the second fetch fails, but after another step the
        // first column can be read again.
        EXPECT_EQ(s.step(), SQLITE_ROW);
        seen.push_back(s.fetchInteger());
        auto e = raised([&] { s.fetchInteger(); });
        EXPECT_EQ(e.name(), "SQLFetchError");
        EXPECT_EQ(e.reason(), "Column out of bounds");
        EXPECT_FALSE(e.userInfo());
        EXPECT_EQ(s.step(), SQLITE_ROW);
        seen.push_back(s.fetchInteger());
        // The third step finds no more rows, so the block returns SQLITE_DONE, which counts as
        // success.
        return s.step();
    });
    EXPECT_EQ(seen, (std::vector<int32_t>{5, 7}));
}

TEST_F(ZULSQFileTest, ErrorInsideABlockReachesTheCallerAndTheStatementIsReset) {
    auto file = memoryFile();
    file->executeSql("create table t (a integer)");
    const std::string sql = "insert into t (a) values (?)";
    EXPECT_THROW(file->parseSqlAndRun(sql,
                                      [](ZULSQStatement& s) {
                                          s.bindInteger(1);
                                          // The text has a single parameter, so this call throws
                                          // and the step after it is not reached. No row is
                                          // inserted by this run.
                                          s.bindInteger(2);
                                          return s.step();
                                      }),
                 ZULSQException);
    // The cached statement's bindings were cleared: the next run starts from parameter 1.
    file->parseSqlAndRun(sql, [](ZULSQStatement& s) {
        EXPECT_TRUE(s.bindInteger(3));
        return s.step();
    });
    int count = 0;
    file->parseSqlAndRun("select count(*) from t", [&](ZULSQStatement& s) {
        s.step();
        count = s.fetchInteger();
        return SQLITE_OK;
    });
    // Only the second run inserted a row. The count would be 2 if the failed block had also
    // written one.
    EXPECT_EQ(count, 1);
}

TEST_F(ZULSQFileTest, MultipleStatementsAndTransactions) {
    auto file = memoryFile();
    file->executeSql("create table t (a integer)");
    file->parseMultipleSqlAndRun({"insert into t (a) values (?)", "select count(*) from t"},
                                 [&](const std::vector<ZULSQStatement*>& s) {
                                     // Transactions are allowed here because the block runs as
                                     // work on the file's queue. Both statements were prepared
                                     // before the block started.
                                     file->begin();
                                     s[0]->bindInteger(1);
                                     s[0]->step();
                                     file->rollback();
                                     s[1]->step();
                                     // The insert was rolled back, so the table is still empty.
                                     EXPECT_EQ(s[1]->fetchInteger(), 0);
                                     file->begin();
                                     // A statement that has run to its end is reset to run again.
                                     // sqlite3_reset keeps the bindings, so the next step inserts
                                     // 1 again without a new bind call.
                                     sqlite3_reset(s[0]->parsed());
                                     s[0]->step();
                                     file->commit();
                                     s[1]->step();
                                     return SQLITE_OK;
                                 });
    auto e = raised([&] {
        // The first text is valid and the second names a missing table. One failed text raises for
        // the whole set, under a name and reason of its own, unlike the single-statement call.
        file->parseMultipleSqlAndRun({"select 1", "select nonsense from nowhere"},
                                     [](const std::vector<ZULSQStatement*>&) { return 0; });
    });
    EXPECT_EQ(e.name(), "SQLParseError");
    EXPECT_EQ(e.reason(), "Error parsing or executing SQL in parseMultipleSql:andExecute:");

    file->parseSqlAndRun("select 1", [&](ZULSQStatement&) {
        // No transaction is open, so both commit and rollback fail. The exceptions are caught
        // within the block, which lets the block go on and report success.
        auto c = raised([&] { file->commit(); });
        EXPECT_EQ(c.name(), "SQLTransactionError");
        EXPECT_EQ(c.reason(), "Error executing commit.");
        auto r = raised([&] { file->rollback(); });
        EXPECT_EQ(r.reason(), "Error executing rollback.");
        file->begin();
        // SQLite does not nest transactions started with begin, so the second one fails. The first
        // stays open and has to be rolled back before the block ends.
        auto b = raised([&] { file->begin(); });
        EXPECT_EQ(b.reason(), "Error executing begin.");
        file->rollback();
        return SQLITE_OK;
    });
}

TEST_F(ZULSQFileTest, ExecuteSqlFailures) {
    auto file = memoryFile();
    auto prepare = raised([&] { file->executeSql("not sql at all"); });
    EXPECT_EQ(prepare.name(), "ZULSQExecuteSql");
    EXPECT_EQ(prepare.reason(), "Error parsing or executing SQL in executeSql:");
    ASSERT_TRUE(prepare.userInfo());
    EXPECT_EQ(prepare.userInfo()->find("SQLErrCode")->second.asInt(), SQLITE_ERROR);

    file->executeSql("create table u (a integer unique)");
    file->executeSql("insert into u values (1)");
    // This text is valid and fails only when it runs, on the unique column. The exception name
    // tells the two stages apart: ZULSQExecuteSql for preparing, SQLExecuteError for running.
    auto step = raised([&] { file->executeSql("insert into u values (1)"); });
    EXPECT_EQ(step.name(), "SQLExecuteError");
    EXPECT_EQ(step.reason(), "Error in executing SQL");
}

TEST_F(ZULSQFileTest, FailedBootstrapLeavesTheFileUnusable) {
    // A schema whose tables cannot be made fails the re-open; every later one loops.
    class Broken : public ZULSQSchema {
    public:
        void createTables() override {
            if (fail)
                executeSql("create nonsense");
        }
        std::string instanceName() override { return "broken"; }
        bool fail = false;
    };
    auto file = memoryFile();
    auto schema = std::make_shared<Broken>();
    file->addSchema(schema);
    // Set only after the schema was added successfully, so that the failure falls in the re-open
    // and not in the first setup.
    schema->fail = true;
    EXPECT_THROW(file->parseSqlAndRun("select 1", [](ZULSQStatement&) { return SQLITE_ERROR; }),
                 ZULSQException);
    // The schema could make its tables again from here on, yet the next attempt still fails. The
    // file remembers that its re-open broke off and refuses another one.
    schema->fail = false;
    auto e = raised(
        [&] { file->parseSqlAndRun("select 1", [](ZULSQStatement&) { return SQLITE_ERROR; }); });
    EXPECT_EQ(e.name(), "ZULSQBootstrapLoop");
    EXPECT_EQ(e.reason(), "Attempt to create database failed.");
    EXPECT_TRUE(e.userInfo());
}

TEST_F(ZULSQFileTest, DelegateMovesTheFileAtReopen) {
    struct Mover : ZULSQFileDelegate {
        std::optional<std::string> newFileName(ZULSQFile&) override { return next; }
        std::optional<std::string> next;
    };
    auto mover = std::make_shared<Mover>();
    auto file = ZULSQFile::createWithPath((dir_ / "a.db").string(), mover);
    auto schema = std::make_shared<RecordingSchema>("kept", 1);
    file->addSchema(schema);
    // The delegate had no name to offer at the first open, so the file began as a.db. The new name
    // is picked up only at the next re-open.
    mover->next = (dir_ / "b.db").string();
    // The block fails in both runs: the first failure re-opens the file under the new name, the
    // second raises. The exception therefore does not mean that the move failed.
    EXPECT_THROW(file->parseSqlAndRun("select 1", [](ZULSQStatement&) { return SQLITE_IOERR; }),
                 ZULSQException);
    EXPECT_EQ(file->path(), (dir_ / "b.db").string());
    // The insert succeeds only if the table exists in b.db, so the schema was applied to the new
    // file too.
    file->executeSql("insert into kept values (1)");
}

TEST_F(ZULSQFileTest, KeyValueRoundTrips) {
    auto file = memoryFile();
    auto store = std::make_shared<ZULSQKeyValueStore>("kv");
    // The store keeps its values in the file's database, so it has to be added before the first
    // read or write.
    file->addSchema(store);
    // The name holds the store's own name after a fixed prefix, so stores with different names
    // have separate version keys.
    EXPECT_EQ(store->instanceName(), "ZULSQKeyValueStore:kv");
    EXPECT_EQ(store->getIntegerForKey("n", -1), -1);
    store->setInteger(7, "n");
    EXPECT_EQ(store->getIntegerForKey("n", -1), 7);
    store->setDouble(2.5, "d");
    EXPECT_EQ(store->getDoubleForKey("d", 0), 2.5);
    EXPECT_EQ(store->getStringForKey("s", "none"), "none");
    // The quote and semicolon must come back as plain text. Pasted into the SQL they would end the
    // string early and change the statement.
    store->setString("it's; drop table kv", "s");
    EXPECT_EQ(store->getStringForKey("s", ""), "it's; drop table kv");
    // The zero bytes at the start and in the middle show that the length is stored and that the
    // data does not end at the first zero.
    std::vector<uint8_t> bytes{0, 1, 0xff, 0, 42};
    store->setData(bytes, "b");
    EXPECT_EQ(store->getDataForKey("b", {}), bytes);
    // Writing an existing key replaces its value. The read below gives 8, not the earlier 7.
    store->setInteger(8, "n");
    EXPECT_EQ(store->getIntegerForKey("n", -1), 8);
}

using ZULSQFileDeathTest = ZULSQFileTest;

TEST_F(ZULSQFileDeathTest, TransactionsOutsideTheQueueFailTheirCheck) {
    // This style starts the test program afresh for each death check and does not continue in a
    // bare fork, which matters when other threads may hold locks.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto file = memoryFile();
    // Called straight from the test thread and not from a block. The check ends the process and
    // does not throw, so callers cannot catch and continue.
    EXPECT_DEATH(file->begin(), "outside work on the file's queue");
    EXPECT_DEATH(file->commit(), "outside work on the file's queue");
    EXPECT_DEATH(file->rollback(), "outside work on the file's queue");
}

// The file made without a path lies beneath the device root, like every other.
TEST_F(ZULSQFileTest, TheDefaultFileLiesBeneathTheDeviceRoot) {
    // The root belongs to the whole process, so the old value is kept and put back before the
    // results are checked. The expectation on create() is non-fatal for the same reason: a fatal
    // one would leave the test before the root is restored.
    const std::string before = platform::deviceRoot();
    platform::setDeviceRoot(dir_.string());
    std::shared_ptr<ZULSQFile> file;
    EXPECT_NO_THROW(file = ZULSQFile::create());
    platform::setDeviceRoot(before);
    EXPECT_TRUE(file);
    EXPECT_TRUE(fs::exists(dir_ / "tmp" / "pleasePassAPath"));
}

} // namespace
