// A recovery over fixture files damaged the way SQLite's check reports them: indexes pointed
// at each other's pages, an index the library's statements do not know, a page nothing uses.
#include "songlibrary/Daemon/recovery/SVDDatabaseRecoveryOperation.h"

#include "songlibrary/Daemon/recovery/SVDIndexIntegrityFault.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace svdtest {
namespace {

using songvaultd::SVDDatabaseRecoveryOperation;
using songvaultd::SVDIndexIntegrityFault;
using Lines = std::vector<std::string>;

// Two tables of one shape over different rows, an index on each; few enough rows that the
// check, which stops at 100 lines, reports both indexes.
std::string twoIndexedTables(const std::string& first, const std::string& second) {
    // t1 holds 0 to 19 and t2 holds 1000 to 1019. With no value in common, an index that reads the
    // other's pages disagrees with its table on every row.
    std::string sql = "CREATE TABLE t1(x); CREATE TABLE t2(x);";
    for (int n = 0; n < 20; ++n)
        sql += "INSERT INTO t1 VALUES (" + std::to_string(n) + "); INSERT INTO t2 VALUES (" +
               std::to_string(1000 + n) + ");";
    return sql + "CREATE INDEX " + first + " ON t1(x); CREATE INDEX " + second + " ON t2(x);";
}

// Each helper opens its own connection and closes it again, so no cached schema or open handle
// from the test survives into the recovery.
class SVDDatabaseRecoveryOperationTest : public ::testing::Test {
protected:
    // Returns the first column of each row. A failure becomes a single "error: " line, so
    // comparing with the expected rows fails and shows the reason.
    Lines query(const std::string& sql) {
        sqlite3* db = nullptr;
        // Without SQLITE_OPEN_CREATE a query cannot bring a missing file into being.
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        Lines rows;
        auto keep = [](void* out, int n, char** values, char**) {
            static_cast<Lines*>(out)->push_back(n > 0 && values[0] ? values[0] : "");
            // Any result but 0 would make sqlite3_exec stop with SQLITE_ABORT.
            return 0;
        };
        if (sqlite3_exec(db, sql.c_str(), keep, &rows, nullptr) != SQLITE_OK)
            rows = {std::string("error: ") + sqlite3_errmsg(db)};
        sqlite3_close(db);
        return rows;
    }
    void make(const std::string& sql) {
        sqlite3* db = nullptr;
        // sqlite3_open creates the file when it is absent, which is how each case gets its
        // database.
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    // Each index then reads the other's pages.
    void swapRootPages(const std::string& a, const std::string& b) {
        // Both root pages are read before either is written; reading b's after changing a's would
        // be too late to swap a pair.
        const Lines pageA = query("SELECT rootpage FROM sqlite_master WHERE name = '" + a + "'");
        const Lines pageB = query("SELECT rootpage FROM sqlite_master WHERE name = '" + b + "'");
        ASSERT_EQ(pageA.size(), 1u);
        ASSERT_EQ(pageB.size(), 1u);
        // SQLite refuses direct changes to sqlite_master unless writable_schema is on. Connections
        // opened later read the swapped roots from the file.
        make("PRAGMA writable_schema = ON;"
             "UPDATE sqlite_master SET rootpage = " +
             pageB[0] + " WHERE name = '" + a +
             "';"
             "UPDATE sqlite_master SET rootpage = " +
             pageA[0] + " WHERE name = '" + b + "';");
    }

    // Declared before path, whose initializer calls dir.file().
    testsupport::TempDir dir{"svd-recovery"};
    std::string path = dir.file("Library.db");
};

TEST_F(SVDDatabaseRecoveryOperationTest, EachFixtureEndsAsTheCheckAndRepairsSay) {
    struct Case {
        const char* name;
        std::function<void()> damage;
        Lines statements;
        std::string domain; // empty: repaired or nothing to repair
        int64_t code;
        std::string words;
    };
    // These match the names and tables of the i1 and i2 fixtures, so a damaged index can be
    // rebuilt from its own statement.
    const Lines both = {"CREATE INDEX i1 ON t1(x)", "CREATE INDEX i2 ON t2(x)"};
    const Case cases[] = {
        {"healthy", [&] { make(twoIndexedTables("i1", "i2")); }, both, "", 0, ""},
        {"missing", [] {}, both, "JXSQLiteErrorDomain", SQLITE_CANTOPEN, "failed to open DB file"},
        {"two damaged indexes",
         [&] {
             make(twoIndexedTables("i1", "i2"));
             swapRootPages("i1", "i2");
         },
         both, "", 0, ""},
        {"an index the statements lack",
         [&] {
             make(twoIndexedTables("i1", "i2"));
             // The damage is the same as in the repairable case; only the statements differ, and
             // i3 names neither damaged index.
             swapRootPages("i1", "i2");
         },
         {"CREATE INDEX i3 ON t1(x)"},
         "SVDIndexIntegrityFault",
         -1,
         "could not find index SQL to rebuild"},
        {"an unused page",
         [&] {
             make(twoIndexedTables("i1", "i2"));
             // Only the schema row goes. The index's pages stay in the file with nothing referring
             // to them, and no index name is left to rebuild by.
             make("PRAGMA writable_schema = ON; DELETE FROM sqlite_master WHERE name = 'i1';");
         },
         both, "SVDUnknownIntegrityFault", -1, "unhandleable integrity fault"},
        // The longer name's statement comes first and contains the shorter name.
        {"a name that prefixes another",
         [&] {
             make(twoIndexedTables("i_a", "i_ab"));
             swapRootPages("i_a", "i_ab");
         },
         {"CREATE INDEX IF NOT EXISTS i_ab ON t2(x)", "CREATE INDEX IF NOT EXISTS i_a ON t1(x)"},
         "",
         0,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The side files go too: a journal or WAL left from the previous case could be applied to
        // the new database of the same name.
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            std::filesystem::remove(path + suffix);
        c.damage();
        auto recovery = SVDDatabaseRecoveryOperation::initWithDatabaseFilePath(path, c.statements);
        recovery->start();
        // An empty domain covers both the healthy file and the repaired ones, as both must end
        // without an error and with a clean check.
        if (c.domain.empty()) {
            EXPECT_FALSE(recovery->error()) << recovery->error()->description();
            EXPECT_EQ(query("PRAGMA integrity_check"), Lines{"ok"});
            // A passing integrity check alone would also accept a recovery that dropped the
            // damaged indexes; the count shows that both are there again.
            EXPECT_EQ(query("SELECT count(*) FROM sqlite_master WHERE type = 'index'"), Lines{"2"});
            continue;
        }
        ASSERT_TRUE(recovery->error());
        EXPECT_EQ(recovery->error()->domain(), c.domain);
        EXPECT_EQ(recovery->error()->code(), c.code);
        EXPECT_EQ(recovery->error()->localizedDescription(), c.words);
        if (c.code == SQLITE_CANTOPEN) {
            EXPECT_FALSE(std::filesystem::exists(path)) << "the check made the file";
        }
    }
}

// Keywords match in either case, UNIQUE and IF NOT EXISTS are stepped over, and quotes are taken
// off the name. Anything that does not fit that shape, such as a table, IF EXISTS or empty text,
// gives an empty name.
TEST(SVDIndexIntegrityFaultTest, TheStatementNamesTheIndexItCreates) {
    const std::pair<const char*, const char*> cases[] = {
        {"CREATE INDEX a ON t(x)", "a"},
        {"create unique index if not exists \"b_c\" on t (x)", "b_c"},
        {"CREATE TABLE f(x)", ""},
        {"CREATE INDEX IF EXISTS g ON t(x)", ""},
        {"", ""},
    };
    for (const auto& [statement, name] : cases)
        EXPECT_EQ(SVDIndexIntegrityFault::indexNameOfStatement(statement), name) << statement;
}

} // namespace
} // namespace svdtest
