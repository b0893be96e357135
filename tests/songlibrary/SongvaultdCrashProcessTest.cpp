// songvaultd killed while a client holds a transaction with updates, while a schema upgrade
// waits for the writer that transaction holds, and while a recovery rebuilds an index.
#include "tests/songlibrary/SongvaultdProcessFixture.h"
#include "tests/support/Process.h"
#include "tests/support/WaitUntil.h"

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

namespace svdtest {
namespace {

using Lines = std::vector<std::string>;

static std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SongvaultdCrashProcessTest : public SongvaultdProcessFixture {};

TEST_F(SongvaultdCrashProcessTest, AfterAKillTheFileHoldsExactlyTheCommittedWork) {
    ASSERT_EQ(steps(kAllowed, {"begin", kLibrary, "0", "update", "T1",
                               "INSERT INTO t VALUES (10, 'committed')", "end", "T1", "commit"}),
              (Lines{"begin T1 ok", "update ok", "end ok"}));

    const std::string out = device.scratch("holder.out");
    auto launch = device.launch({program(kAllowed), "begin", kLibrary, "0", "update", "T1",
                                 "INSERT INTO t VALUES (11, 'lost')", "update", "T1",
                                 "DELETE FROM t WHERE n < 5", "hold"});
    launch.stdoutPath = out;
    auto holder = testsupport::Process::start(launch);
    ASSERT_TRUE(holder.ok()) << holder.error().description();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return readAll(out).find("holding") != std::string::npos; },
                               std::chrono::seconds(30)))
        << readAll(out);
    const pid_t daemon = device.servicePid(songvaultd::kSVDServiceLabel);
    ASSERT_GT(daemon, 0);
    ASSERT_EQ(::kill(daemon, SIGKILL), 0);

    ASSERT_EQ((*holder)->wait(std::chrono::seconds(30)), 0);
    EXPECT_EQ(readAll(out), "begin T1 ok\nupdate ok\nupdate ok\nholding\ninterrupted\n");
    EXPECT_EQ(column(kLibrary, "PRAGMA integrity_check"), Lines{"ok"});
    EXPECT_EQ(column(kLibrary, "SELECT count(*) FROM t"), Lines{"11"});
    EXPECT_EQ(column(kLibrary, "SELECT title FROM t WHERE n >= 10 ORDER BY n"), Lines{"committed"});
    // The next client starts it again and sees the same.
    EXPECT_EQ(steps(kAllowed, {"begin", kLibrary, "2", "query", "T1", "SELECT count(*) FROM t"}),
              (Lines{"begin T1 ok", "query [[11]] ok"}));
}

TEST_F(SongvaultdCrashProcessTest, AKillDuringASchemaUpgradeLeavesAFileTheNextValidationTakes) {
    ASSERT_EQ(steps(kAllowed, {"begin", kLibrary, "0", "update", "T1",
                               "INSERT INTO t VALUES (10, 'committed')", "end", "T1", "commit"}),
              (Lines{"begin T1 ok", "update ok", "end ok"}));
    const std::string out = device.scratch("holder.out");
    auto launch = device.launch({program(kAllowed), "begin", kLibrary, "0", "update", "T1",
                                 "INSERT INTO t VALUES (11, 'lost')", "hold"});
    launch.stdoutPath = out;
    auto holder = testsupport::Process::start(launch);
    ASSERT_TRUE(holder.ok()) << holder.error().description();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return readAll(out).find("holding") != std::string::npos; }));

    // The upgrade has begun and waits for the writer the holder keeps.
    Lines interrupted;
    std::thread validation([&] {
        int exitCode = 0;
        interrupted = steps(kAllowed, {"validate", kLibrary}, &exitCode);
    });
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return daemonLog().find("Preprocessing database for library") != std::string::npos;
    })) << daemonLog();
    ASSERT_EQ(::kill(device.servicePid(songvaultd::kSVDServiceLabel), SIGKILL), 0);
    validation.join();
    ASSERT_EQ(interrupted.size(), 1u);
    EXPECT_EQ(interrupted[0].rfind("validate failed ", 0), 0u) << interrupted[0];
    EXPECT_EQ((*holder)->wait(std::chrono::seconds(30)), 0);

    EXPECT_EQ(steps(kAllowed, {"validate", kLibrary}), Lines{"validate ok"});
    EXPECT_EQ(column(kLibrary, "PRAGMA integrity_check"), Lines{"ok"});
    EXPECT_EQ(column(kLibrary, "SELECT title FROM t WHERE n >= 10 ORDER BY n"), Lines{"committed"});
    EXPECT_EQ(column(kLibrary, "SELECT count(*) FROM t"), Lines{"11"});
    EXPECT_NE(column(kLibrary, "PRAGMA user_version"), Lines{"0"});
}

// Wherever the kill lands in the rebuild (an index is only derived data), the file stays sound
// and a second recovery finishes the work.
TEST_F(SongvaultdCrashProcessTest, AKillDuringAnIndexRebuildLosesNoRow) {
    ASSERT_EQ(steps(kAllowed, {"validate", kLibrary}), Lines{"validate ok"});
    ASSERT_EQ(exec(kLibrary, "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c "
                             "WHERE n < 100000) INSERT INTO item_store (item_pid, sync_id, "
                             "store_item_id) SELECT n, n % 97, n % 89 FROM c"),
              "");
    const Lines pages = column(kLibrary, "SELECT rootpage FROM sqlite_master WHERE name IN "
                                         "('item_store_by_sync_id', 'item_store_by_store_item_id') "
                                         "ORDER BY name");
    ASSERT_EQ(pages.size(), 2u);
    ASSERT_EQ(exec(kLibrary,
                   "PRAGMA writable_schema = ON; UPDATE sqlite_master SET rootpage = " + pages[0] +
                       " WHERE name = 'item_store_by_sync_id'; UPDATE "
                       "sqlite_master SET rootpage = " +
                       pages[1] + " WHERE name = 'item_store_by_store_item_id';"),
              "");

    Lines interrupted;
    std::thread recovery([&] {
        int exitCode = 0;
        interrupted = steps(kAllowed, {"recover", kLibrary}, &exitCode);
    });
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return daemonLog().find("Attempting to repair index") != std::string::npos;
    })) << daemonLog();
    ASSERT_EQ(::kill(device.servicePid(songvaultd::kSVDServiceLabel), SIGKILL), 0);
    recovery.join();
    ASSERT_EQ(interrupted.size(), 1u);

    EXPECT_EQ(steps(kAllowed, {"recover", kLibrary, "validate", kLibrary}),
              (Lines{"recover ok", "validate ok"}));
    EXPECT_EQ(column(kLibrary, "PRAGMA integrity_check"), Lines{"ok"});
    EXPECT_EQ(column(kLibrary, "SELECT count(*) FROM item_store"), Lines{"100000"});
    EXPECT_EQ(column(kLibrary, "SELECT count(*) FROM t"), Lines{"10"});
}

} // namespace
} // namespace svdtest
