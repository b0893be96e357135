#include "consent/PRVDatabase.h"

#include "platform/log/LogSink.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <vector>

using namespace grantd;
namespace fs = std::filesystem;

namespace {

// Old layouts: v1-3 without csreq (access) and policy_id, v4 the same, v5-7 with csreq,
// v8 the current one. Policies are the same in all of them.
constexpr const char* kPolicies =
    "CREATE TABLE admin (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL);"
    "CREATE TABLE policies (id INTEGER NOT NULL PRIMARY KEY, bundle_id TEXT NOT NULL, uuid TEXT "
    "NOT NULL, display TEXT NOT NULL, UNIQUE (bundle_id, uuid));"
    "CREATE TABLE active_policy (client TEXT NOT NULL, client_type INTEGER NOT NULL, policy_id "
    "INTEGER NOT NULL, PRIMARY KEY (client, client_type));"
    "CREATE TABLE access_overrides (service TEXT NOT NULL PRIMARY KEY);"
    "INSERT INTO policies VALUES (1, 'com.example.app', 'U', 'Display');"
    "INSERT INTO active_policy VALUES ('com.example.ext', 0, 1);"
    "INSERT INTO access_overrides VALUES ('kPRVServiceCamera');";
constexpr const char* kAccessNoCsreq =
    "CREATE TABLE access (service TEXT NOT NULL, client TEXT NOT NULL, client_type INTEGER NOT "
    "NULL, allowed INTEGER NOT NULL, prompt_count INTEGER NOT NULL, PRIMARY KEY (service, client, "
    "client_type));";
constexpr const char* kAccessCsreq =
    "CREATE TABLE access (service TEXT NOT NULL, client TEXT NOT NULL, client_type INTEGER NOT "
    "NULL, allowed INTEGER NOT NULL, prompt_count INTEGER NOT NULL, csreq BLOB, PRIMARY KEY "
    "(service, client, client_type));";
constexpr const char* kAccessCurrent =
    "CREATE TABLE access (service TEXT NOT NULL, client TEXT NOT NULL, client_type INTEGER NOT "
    "NULL, allowed INTEGER NOT NULL, prompt_count INTEGER NOT NULL, csreq BLOB, policy_id INTEGER, "
    "PRIMARY KEY (service, client, client_type));";
constexpr const char* kTimesOld =
    "CREATE TABLE access_times (service TEXT NOT NULL, client TEXT NOT NULL, client_type INTEGER "
    "NOT NULL, last_used_time INTEGER NOT NULL, PRIMARY KEY (service, client, client_type));";
constexpr const char* kTimesCurrent =
    "CREATE TABLE access_times (service TEXT NOT NULL, client TEXT NOT NULL, client_type INTEGER "
    "NOT NULL, last_used_time INTEGER NOT NULL, policy_id INTEGER, PRIMARY KEY (service, client, "
    "client_type));";
// Four rows: a denied and a granted photos row, a photos-add row and a calendar row.
constexpr const char* kRows =
    "INSERT INTO access (service, client, client_type, allowed, prompt_count) VALUES "
    "('kPRVServicePhotos', 'com.a', 0, 0, 1), ('kPRVServicePhotos', 'com.b', 0, 1, 1), "
    "('kPRVServicePhotosAdd', 'com.a', 0, 1, 1), ('kPRVServiceCalendar', 'com.a', 0, 1, 1);"
    "INSERT INTO access_times (service, client, client_type, last_used_time) VALUES "
    "('kPRVServiceCalendar', 'com.a', 0, 100);";

void execOn(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "");
}

class PRVDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::log::setTestSink([this](const platform::log::LogLine& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line.message);
        });
    }
    void TearDown() override {
        db.reset();
        platform::log::setTestSink({});
    }

    std::string directory() const { return home.path() + "/Library/PRV"; }
    std::string file() const { return directory() + "/PRV.db"; }

    PRVDatabase& open() {
        db = std::make_unique<PRVDatabase>(directory(), platform::dispatch::Queue::serial(
                                                            "com.velbin.prv.db_queue"),
                                           [this] { ++posts; });
        return *db;
    }

    // Writes an old database at `version` with the layout of that version.
    void writeFixture(int version) {
        fs::create_directories(directory());
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(file().c_str(), &raw), SQLITE_OK);
        execOn(raw, kPolicies);
        execOn(raw, version <= 4 ? kAccessNoCsreq : version <= 7 ? kAccessCsreq : kAccessCurrent);
        execOn(raw, version <= 7 ? kTimesOld : kTimesCurrent);
        execOn(raw, kRows);
        execOn(raw, "INSERT INTO admin VALUES ('version', " + std::to_string(version) + ")");
        sqlite3_close(raw);
    }

    // One integer from the file, read on a connection of the test's own.
    int64_t scalar(const std::string& sql) {
        sqlite3* raw = nullptr;
        EXPECT_EQ(sqlite3_open_v2(file().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        int64_t value = -1;
        if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        sqlite3_close(raw);
        return value;
    }

    bool hasColumn(const std::string& table, const std::string& column) {
        return scalar("SELECT count(*) FROM pragma_table_info('" + table + "') WHERE name = '" +
                      column + "'") == 1;
    }

    int touch() { return db->db_eval("SELECT 1", nullptr, nullptr, 0); }

    bool logged(const std::string& text) {
        std::lock_guard lock(mutex);
        for (const auto& line : lines) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    std::size_t lineCount() {
        std::lock_guard lock(mutex);
        return lines.size();
    }

    testsupport::TempDir home{"grantd"};
    std::unique_ptr<PRVDatabase> db;
    std::atomic<int> posts{0};
    std::mutex mutex;
    std::vector<std::string> lines;
};

TEST_F(PRVDatabaseTest, NewInstallationCreatesVersionNine) {
    open();
    ASSERT_EQ(touch(), 0);
    struct stat st {};
    ASSERT_EQ(::stat(directory().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(scalar("SELECT count(*) FROM admin"), 1);
    EXPECT_EQ(scalar("SELECT value FROM admin WHERE key = 'version'"), 9);
    for (const char* table :
         {"policies", "active_policy", "access", "access_times", "access_overrides"})
        EXPECT_EQ(scalar(std::string("SELECT count(*) FROM ") + table), 0) << table;
    EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE name = 'active_policy_id'"), 1);
    EXPECT_EQ(posts, 0);

    // Reopening the existing directory and file is no error and changes nothing.
    db->close();
    ASSERT_EQ(touch(), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM admin"), 1);
}

TEST_F(PRVDatabaseTest, MigratesEveryOldVersion) {
    struct Case {
        int version;
        int access;  // rows left
        int times;   // rows left
        int overrides;
        int posts;
    };
    // 1-3 start the access tables afresh; 4-5 empty access_times; 6 drops denied photos;
    // 8 drops every photos row.
    const Case cases[] = {{1, 0, 0, 0, 1}, {2, 0, 0, 0, 1}, {3, 0, 0, 0, 1}, {4, 1, 0, 1, 2},
                          {5, 1, 0, 1, 2}, {6, 1, 1, 1, 2}, {7, 1, 1, 1, 1}, {8, 1, 1, 1, 1},
                          {9, 4, 1, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        fs::remove_all(directory());
        posts = 0;
        writeFixture(c.version);
        open();
        ASSERT_EQ(touch(), 0);
        db->close();
        EXPECT_EQ(scalar("SELECT value FROM admin WHERE key = 'version'"), 9);
        EXPECT_EQ(scalar("SELECT count(*) FROM access"), c.access);
        EXPECT_EQ(scalar("SELECT count(*) FROM access_times"), c.times);
        EXPECT_EQ(scalar("SELECT count(*) FROM access_overrides"), c.overrides);
        EXPECT_EQ(scalar("SELECT count(*) FROM policies"), 1);
        EXPECT_EQ(scalar("SELECT count(*) FROM active_policy"), 1);
        EXPECT_TRUE(hasColumn("access", "csreq"));
        EXPECT_TRUE(hasColumn("access", "policy_id"));
        EXPECT_TRUE(hasColumn("access_times", "policy_id"));
        EXPECT_EQ(scalar("SELECT count(*) FROM access WHERE policy_id IS NOT NULL"), 0);
        EXPECT_EQ(posts, c.posts);
    }
}

TEST_F(PRVDatabaseTest, VersionZeroOrNewerWipesTheDirectory) {
    for (int version : {0, 12}) {
        SCOPED_TRACE(version);
        fs::remove_all(directory());
        posts = 0;
        writeFixture(version);
        std::ofstream(directory() + "/grantd_sync_config.plist") << "<plist/>";
        open();
        ASSERT_EQ(touch(), 0);
        db->close();
        EXPECT_FALSE(fs::exists(directory() + "/grantd_sync_config.plist"));
        EXPECT_EQ(scalar("SELECT value FROM admin WHERE key = 'version'"), 9);
        EXPECT_EQ(scalar("SELECT count(*) FROM access"), 0);
        EXPECT_EQ(scalar("SELECT count(*) FROM policies"), 0);
        EXPECT_EQ(posts, 1);
        EXPECT_TRUE(logged("Downgrading database from version " + std::to_string(version) +
                           " to "));
    }
}

TEST_F(PRVDatabaseTest, GarbageFileIsWipedAndRecreatedOnRestart) {
    fs::create_directories(directory());
    std::ofstream(file()) << std::string(4096, 'x');
    open();
    EXPECT_EQ(touch(), 1);
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_TRUE(logged("database error: "));
    open(); // a restart
    ASSERT_EQ(touch(), 0);
    db->close();
    EXPECT_EQ(scalar("SELECT value FROM admin WHERE key = 'version'"), 9);
}

TEST_F(PRVDatabaseTest, FailedOpenLatchesUntilRestart) {
    // A file where the directory should be: the directory cannot be made.
    fs::create_directories(home.path() + "/Library");
    std::ofstream(directory()) << "in the way";
    open();
    EXPECT_EQ(touch(), 1);
    EXPECT_TRUE(logged("Failed to create " + directory()));
    std::size_t before = lineCount();
    fs::remove(directory());
    EXPECT_EQ(touch(), 1); // latched: not tried again, nothing logged
    EXPECT_EQ(db->set_service_override("kPRVServiceCamera", true), 1);
    EXPECT_EQ(lineCount(), before);
    EXPECT_EQ(posts, 0);
    open(); // a restart tries again
    EXPECT_EQ(touch(), 0);
}

TEST_F(PRVDatabaseTest, OnlyTheFirstStatementOfATextRuns) {
    open();
    ASSERT_EQ(db->db_eval("INSERT INTO access_overrides VALUES ('a'); INSERT INTO "
                          "access_overrides VALUES ('b')",
                          nullptr, nullptr, 0),
              0);
    db->close();
    EXPECT_EQ(scalar("SELECT count(*) FROM access_overrides"), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM access_overrides WHERE service = 'a'"), 1);
}

TEST_F(PRVDatabaseTest, BoundValuesStayValues) {
    open();
    const std::string hostile = "x'); DROP TABLE access; --";
    ASSERT_EQ(db->set_service_override(hostile.c_str(), true), 0);
    db->close();
    EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE name = 'access'"), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM access_overrides WHERE service = '" +
                     std::string("x''); DROP TABLE access; --") + "'"),
              1);
}

TEST_F(PRVDatabaseTest, OverridesSetTwiceAreOneRowAndClearingAMissingOneSucceeds) {
    open();
    EXPECT_EQ(db->set_service_override("kPRVServiceCamera", true), 0);
    EXPECT_EQ(db->set_service_override("kPRVServiceCamera", true), 0);
    EXPECT_EQ(db->set_service_override("kPRVServiceMicrophone", false), 0);
    db->close();
    EXPECT_EQ(scalar("SELECT count(*) FROM access_overrides"), 1);
    EXPECT_EQ(posts, 3);
    EXPECT_EQ(db->set_service_override("kPRVServiceCamera", false), 0);
    db->close();
    EXPECT_EQ(scalar("SELECT count(*) FROM access_overrides"), 0);
}

TEST_F(PRVDatabaseTest, FailingStatementInATransactionDiscardsIt) {
    open();
    int result = db->db_transaction([&] {
        if (db->db_eval("INSERT INTO access_overrides VALUES ('a')", nullptr, nullptr, 1))
            return 1;
        return db->db_eval("INSERT INTO no_such_table VALUES (1)", nullptr, nullptr, 1);
    });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(logged("database error: no such table: no_such_table (0)"));
    ASSERT_EQ(touch(), 0); // reopened
    db->close();
    EXPECT_EQ(scalar("SELECT count(*) FROM access_overrides"), 0);
}

TEST_F(PRVDatabaseTest, BlockFailingWithoutADatabaseErrorIsRolledBack) {
    open();
    EXPECT_EQ(db->db_transaction([&] {
        db->db_eval("INSERT INTO access_overrides VALUES ('a')", nullptr, nullptr, 1);
        return 1;
    }),
              1);
    // The next transaction begins cleanly and commits.
    EXPECT_EQ(db->db_transaction([&] {
        return db->db_eval("INSERT INTO access_overrides VALUES ('b')", nullptr, nullptr, 1);
    }),
              0);
    db->close();
    EXPECT_EQ(scalar("SELECT count(*) FROM access_overrides"), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM access_overrides WHERE service = 'b'"), 1);
}

// A read block's statements see one state of the file: a write another connection commits
// between two of them shows only to statements after the block. A statement asked for as if
// from another queue runs in place, in the same snapshot.
TEST_F(PRVDatabaseTest, StatementsOfAReadBlockSeeOneSnapshot) {
    open();
    ASSERT_EQ(db->set_service_override("a", true), 0);
    auto count = [&](int onQueue) {
        int n = -1;
        db->db_eval("SELECT count(*) FROM access_overrides", nullptr,
                    [&](sqlite3_stmt* s) { n = sqlite3_column_int(s, 0); }, onQueue);
        return n;
    };
    std::vector<int> inside;
    EXPECT_EQ(db->db_read([&] {
        inside.push_back(count(1));
        sqlite3* other = nullptr;
        EXPECT_EQ(sqlite3_open(file().c_str(), &other), SQLITE_OK);
        execOn(other, "INSERT INTO access_overrides VALUES ('b')");
        sqlite3_close(other);
        inside.push_back(count(0));
        return 0;
    }),
              0);
    EXPECT_EQ(inside, (std::vector<int>{1, 1}));
    EXPECT_EQ(count(0), 2);
}

TEST_F(PRVDatabaseTest, AReadBlockAnswersWhatItsBlockSaysUnlessTheReadCannotBegin) {
    open();
    EXPECT_EQ(db->db_read([] { return 0; }), 0);
    EXPECT_EQ(db->db_read([] { return 1; }), 1);
    EXPECT_EQ(db->db_read([&] {
        return db->db_eval("SELECT * FROM no_such_table", nullptr, nullptr, 1);
    }),
              1);
    EXPECT_EQ(touch(), 0); // reopened, with no read left open
    ASSERT_EQ(db->set_service_override("a", true), 0);

    db->close();
    fs::remove_all(directory());
    fs::create_directories(home.path() + "/Library");
    std::ofstream(directory()) << "a file where the directory belongs";
    open();
    bool ran = false;
    EXPECT_EQ(db->db_read([&] {
        ran = true;
        return 0;
    }),
              1);
    EXPECT_FALSE(ran);
}

TEST_F(PRVDatabaseTest, FailureInsideAStepBlockFailsTheOuterStatement) {
    open();
    ASSERT_EQ(db->db_eval("INSERT INTO access_overrides VALUES ('a')", nullptr, nullptr, 0), 0);
    ASSERT_EQ(db->db_eval("INSERT INTO access_overrides VALUES ('b')", nullptr, nullptr, 0), 0);
    int rows = 0;
    int outer = db->db_eval(
        "SELECT service FROM access_overrides", nullptr,
        [&](sqlite3_stmt*) {
            ++rows;
            db->db_eval("INSERT INTO no_such_table VALUES (1)", nullptr, nullptr, 1);
        },
        0);
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(touch(), 0);
}

TEST_F(PRVDatabaseTest, StepBlockSeesEveryRow) {
    open();
    for (const char* s : {"a", "b", "c"}) {
        ASSERT_EQ(db->db_eval(
                      "INSERT INTO access_overrides VALUES (?)", nullptr,
                      nullptr, 0) == 0,
                  false)
            << "an unbound parameter is null, refused by NOT NULL";
        ASSERT_EQ(db->set_service_override(s, true), 0);
    }
    std::vector<std::string> seen;
    ASSERT_EQ(db->db_eval("SELECT service FROM access_overrides ORDER BY service", nullptr,
                          [&](sqlite3_stmt* s) {
                              seen.emplace_back(
                                  reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
                          },
                          0),
              0);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
}

// Statements are kept compiled: a run starts unbound and from the first row, also when the same
// text runs again inside its own step block.
TEST_F(PRVDatabaseTest, TheSameStatementRunsAfreshEachTimeAlsoInsideItself) {
    open();
    for (const char* s : {"a", "b"})
        ASSERT_EQ(db->set_service_override(s, true), 0);
    const char* sql = "SELECT service FROM access_overrides WHERE service >= ? ORDER BY service";
    auto from = [&](const char* first) {
        return [this, first](sqlite3_stmt* s) { db->bindText(s, 1, first); };
    };
    std::vector<std::string> outer, inner;
    auto text = [](sqlite3_stmt* s) {
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    };
    ASSERT_EQ(db->db_eval(
                  sql, from("a"),
                  [&](sqlite3_stmt* s) {
                      outer.push_back(text(s));
                      db->db_eval(
                          sql, from("b"), [&](sqlite3_stmt* t) { inner.push_back(text(t)); }, 1);
                  },
                  0),
              0);
    EXPECT_EQ(outer, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(inner, (std::vector<std::string>{"b", "b"}));
    int unbound = 0;
    ASSERT_EQ(db->db_eval(
                  sql, nullptr, [&](sqlite3_stmt*) { ++unbound; }, 0),
              0);
    EXPECT_EQ(unbound, 0) << "no binding is left from an earlier run";
    outer.clear();
    ASSERT_EQ(db->db_eval(
                  sql, from("a"), [&](sqlite3_stmt* s) { outer.push_back(text(s)); }, 0),
              0);
    EXPECT_EQ(outer, (std::vector<std::string>{"a", "b"}));
}

TEST_F(PRVDatabaseTest, FailingBindEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            open();
            db->db_eval("SELECT NULL FROM access_overrides WHERE service = ?",
                        [&](sqlite3_stmt* s) { db->bindText(s, 2, "x"); }, nullptr, 0);
        },
        "");
}

} // namespace
