// The validation gate and the lock, through songvaultctl's steps against the running daemon:
// what a validation does to the file, when the gate answers at once, which requests share one
// validation, and who may hold the lock for how long.
#include "tests/songlibrary/SongvaultdProcessFixture.h"
#include "tests/support/Process.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/WaitUntil.h"

#include <csignal>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace svdtest {
namespace {

using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

// In a folder not made yet.
constexpr const char* kFresh = "/private/var/mobile/Media/Fresh/Songs/Library.db";
constexpr const char* kOutside = "/private/var/mobile/Media/../Outside.db";
constexpr const char* kOutsideMessage = "error 200 Database path is outside the media library.";

class SongvaultdGateProcessTest : public SongvaultdProcessFixture {
protected:
    size_t count(const std::string& text) const {
        const std::string log = daemonLog();
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }
    size_t enqueued(const std::string& devicePath) const {
        return count("Enqueueing validation operation for media library at path: " +
                     host(devicePath));
    }
    std::string userVersion(const std::string& devicePath) {
        auto values = column(devicePath, "PRAGMA user_version");
        return values.empty() ? "" : values[0];
    }
    // songvaultctl holding the lock from its own process until the test kills it.
    std::unique_ptr<testsupport::Process> lockHolder() {
        const std::string out = device.scratch("locker.out");
        auto launch = device.launch({program(kAllowed), "lock", "holding test", "hold"});
        launch.stdoutPath = out;
        auto holder = testsupport::Process::start(launch);
        EXPECT_TRUE(holder.ok());
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return testsupport::readText(out).find("lock ok") != std::string::npos; }));
        return holder.ok() ? std::move(*holder) : nullptr;
    }
};

TEST_F(SongvaultdGateProcessTest, AFreshPathIsCreatedValidatedAndThenAnsweredAtOnce) {
    EXPECT_EQ(steps(kAllowed, {"validate", kFresh, "validate", kFresh}),
              (Lines{"validate ok", "validate ok"}));
    EXPECT_NE(userVersion(kFresh), "0");
    EXPECT_EQ(column(kFresh, "SELECT count(*) FROM entity_revision"), Lines{"0"});
    EXPECT_EQ(enqueued(kFresh), 1u) << daemonLog();
    EXPECT_EQ(count("Database already validated. Returning immediately."), 1u);
}

// The fixture's file has no schema version and no sort map: both kinds of update are due, and
// only the preprocessing (which brings the schema as well) runs. Its own rows stay.
TEST_F(SongvaultdGateProcessTest, AFileNeedingBothUpdatesIsOnlyPreprocessed) {
    EXPECT_EQ(steps(kAllowed, {"validate", kLibrary}), Lines{"validate ok"});
    EXPECT_EQ(count("Database requires preprocessing before schema updates"), 1u) << daemonLog();
    EXPECT_EQ(count("Upgrading schema for library"), 0u);
    EXPECT_EQ(count("Preprocessing database for library"), 1u);
    EXPECT_NE(userVersion(kLibrary), "0");
    EXPECT_EQ(column(kLibrary, "SELECT count(*) FROM t"), Lines{"10"});
}

// An unlock forgets what was validated, so the next request validates again: a library that
// needs nothing still loses its revision row of entity 0.
TEST_F(SongvaultdGateProcessTest, AnUnlockMakesTheNextRequestValidateAgain) {
    ASSERT_EQ(steps(kAllowed, {"validate", kFresh}), Lines{"validate ok"});
    ASSERT_EQ(exec(kFresh, "INSERT INTO entity_revision (entity_pid, entity_type, deleted, "
                           "revision_type) VALUES (0, 0, 0, 0), (7, 0, 0, 0)"),
              "");
    const size_t updatesBefore = count("Database requires");
    EXPECT_EQ(steps(kAllowed, {"lock", "test", "unlock", "validate", kFresh}),
              (Lines{"lock ok", "unlock ok", "validate ok"}));
    EXPECT_EQ(enqueued(kFresh), 2u) << daemonLog();
    EXPECT_EQ(count("Database requires"), updatesBefore);
    EXPECT_EQ(column(kFresh, "SELECT entity_pid FROM entity_revision"), Lines{"7"});
}

TEST_F(SongvaultdGateProcessTest, ARecreationAlwaysQueuesAndEmptiesTheLibrary) {
    EXPECT_EQ(steps(kAllowed, {"validate", kLibrary, "recreate", kLibrary}),
              (Lines{"validate ok", "recreate ok"}));
    EXPECT_EQ(enqueued(kLibrary), 2u) << daemonLog();
    EXPECT_EQ(count("*** Truncating database files at path: " + host(kLibrary)), 1u);
    EXPECT_EQ(count("Truncation successful"), 1u);
    EXPECT_EQ(exec(kLibrary, "SELECT 1 FROM t"), "no such table: t");
    EXPECT_NE(userVersion(kLibrary), "0");
}

// No path-based request reaches a file outside the media tree: not by "..", not by another
// folder, not through a link planted inside it.
TEST_F(SongvaultdGateProcessTest, PathsOutsideTheMediaTreeAreRefusedUntouched) {
    const std::string target = device.root() + "/private/var/mobile/Target.db";
    const std::string targetFolder = device.root() + "/private/var/mobile/Elsewhere";
    fs::create_directories(targetFolder);
    ASSERT_EQ(exec("/private/var/mobile/Target.db", "CREATE TABLE keep(x); INSERT INTO keep "
                                                    "VALUES (1)"),
              "");
    fs::create_symlink(target, host("/private/var/mobile/Media/Songvault/Linked.db"));
    fs::create_directory_symlink(targetFolder, host("/private/var/mobile/Media/Away"));
    const Lines paths = {kOutside, "/private/var/mobile/Target.db",
                         "/private/var/mobile/Media/Songvault/Linked.db",
                         "/private/var/mobile/Media/Away/New.db"};
    for (const char* step : {"validate", "recreate", "recover"})
        for (const auto& path : paths)
            EXPECT_EQ(steps(kAllowed, {step, path}),
                      Lines{std::string(step) + " " + kOutsideMessage})
                << step << " " << path;
    EXPECT_EQ(column("/private/var/mobile/Target.db", "SELECT x FROM keep"), Lines{"1"});
    EXPECT_TRUE(fs::is_empty(targetFolder));
    EXPECT_FALSE(fs::exists(device.root() + "/private/var/mobile/Outside.db"));
}

TEST_F(SongvaultdGateProcessTest, TheLockIsTakenOnceAndUnlockedOnce) {
    EXPECT_EQ(steps(kAllowed, {"lock", "first", "lock", "second", "unlock", "unlock"}),
              (Lines{"lock ok", "lock error 1000 Database is already locked. (Reason = first)",
                     "unlock ok", "unlock error 0 Database is not currently locked."}));
    EXPECT_EQ(count("Lock: completed successfully"), 1u) << daemonLog();
    EXPECT_EQ(count("Unlock: completed successfully"), 1u);
}

// A caller that dies holding the lock would otherwise stop every gated request for good.
TEST_F(SongvaultdGateProcessTest, TheLockEndsWithTheCallerThatTookIt) {
    ASSERT_EQ(steps(kAllowed, {"validate", kLibrary}), Lines{"validate ok"});
    int exitCode = 0;
    EXPECT_EQ(steps(kAllowed, {"lock", "dying", "kill-self"}, &exitCode), Lines{"lock ok"});
    EXPECT_EQ(exitCode, 128 + SIGKILL);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return count("Unlock: completed successfully") == 1;
    })) << daemonLog();
    EXPECT_EQ(count("Unlock: the locking client"), 1u);
    EXPECT_EQ(steps(kAllowed, {"validate", kLibrary, "unlock"}),
              (Lines{"validate ok", "unlock error 0 Database is not currently locked."}));
}

// While locked every request waits, even for a validated path; at the unlock, requests for
// one path share one validation and another path gets its own.
TEST_F(SongvaultdGateProcessTest, RequestsWaitForTheUnlockAndJoinOnlyTheirOwnPath) {
    ASSERT_EQ(steps(kAllowed, {"validate", kLibrary}), Lines{"validate ok"});
    auto holder = lockHolder();
    ASSERT_TRUE(holder);
    std::vector<Lines> answers(3);
    std::vector<std::thread> callers;
    const std::vector<std::string> paths = {kLibrary, kLibrary, kFresh};
    for (size_t i = 0; i < paths.size(); ++i) {
        callers.emplace_back([this, &answers, &paths, i] {
            answers[i] = steps(kAllowed, {"validate", paths[i]});
        });
        // One at a time, so the first of a path is the one the second joins.
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return count("Enqueueing validation operation") +
                       count("Appending completion handler") ==
                   2 + i;
        })) << daemonLog();
    }
    EXPECT_EQ(count("songvaultd successfully validated database"), 1u);
    EXPECT_EQ(steps(kAllowed, {"unlock"}), Lines{"unlock ok"});
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(answers, std::vector<Lines>(3, Lines{"validate ok"}));
    EXPECT_EQ(enqueued(kLibrary), 2u) << daemonLog();
    EXPECT_EQ(enqueued(kFresh), 1u);
    EXPECT_EQ(count("Appending completion handler"), 1u);
    holder->kill(SIGKILL);
    holder->wait(std::chrono::seconds(10));
}

} // namespace
} // namespace svdtest
