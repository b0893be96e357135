// The settings, language, device shared library, index and maintenance requests through
// songvaultctl's steps against the daemon of a restored device, whose application registry
// holds the music app and not the videos app; and the launch events its definition names.
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Uuid.h"
#include "platform/notify/Notify.h"
#include "platform/prefs/Preferences.h"
#include "platform/workspace/RNKeys.h"
#include "platform/workspace/WorkspaceProtocol.h"
#include "songlibrary/Daemon/service/SVDDeviceSharedLibraryPath.h"
#include "songlibrary/Daemon/service/SVDSongvaultProtocol.h"
#include "tests/songlibrary/SongvaultdProcessFixture.h"
#include "tests/support/Process.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/WaitUntil.h"

#include <mutex>

namespace svdtest {
namespace {

using Lines = std::vector<std::string>;
using platform::Dictionary;
using platform::Value;
namespace rec = platform::workspace::record;

// A second path under the same Media directory, so set-shared-path accepts it, unlike the one
// directly under /private/var/mobile that is refused with error 200.
constexpr const char* kOther = "/private/var/mobile/Media/Other/Library.db";

// Fixture for requests that depend on the application registry. The store is written to disk as a
// property list rather than through a registry call, and the tests judge the daemon by
// songvaultctl's answers and by the text of its log.
class SongvaultdRequestsProcessTest : public SongvaultdProcessFixture {
protected:
    SongvaultdRequestsProcessTest()
        : SongvaultdProcessFixture(testsupport::DeviceOptions{
              .timeScale = testsupport::kTestTimeScale, .restored = true}) {}

    // The registry is written before the base class sets up, so it is in place before a test can
    // send a request. It relies on host() already working at that point. The videos app is left
    // out on purpose: the error 1003 cases need a bundle identifier that the registry does not
    // list.
    void SetUp() override {
        writeRegistry({"com.velbin.Music", "com.velbin.Podcasts"});
        SongvaultdProcessFixture::SetUp();
    }

    // The application registry's store with these apps installed.
    void writeRegistry(const std::vector<std::string>& installed) {
        Dictionary apps;
        for (const auto& id : installed)
            apps[id] = Dictionary{{rec::bundleIdentifier, id},
                                  {rec::applicationIdentifier, id},
                                  {rec::isInstalled, true}};
        const std::string store = host(std::string(platform::workspace::kWorkspaceStoreDirectory) +
                                       "/" + platform::workspace::kWorkspaceStoreName);
        std::filesystem::create_directories(std::filesystem::path(store).parent_path());
        ASSERT_TRUE(platform::writePropertyListFile(
                        store,
                        Value(Dictionary{{"KnowledgeUUID", platform::Uuid::random().string()},
                                         {"SequenceNumber", uint64_t(1)},
                                         {"Applications", apps},
                                         {"Placeholders", Dictionary{}}}),
                        platform::PropertyListFormat::Binary, 0600)
                        .ok());
    }
    // Reads the log afresh on every call, so it can be polled inside waitUntil. The search resumes
    // one character after each hit, and npos ends it, so text that does not occur gives 0.
    size_t count(const std::string& text) const {
        const std::string log = daemonLog();
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }
    // songvaultctl holding the lock from its own process until the test kills it.
    std::unique_ptr<testsupport::Process> lockHolder() {
        // Returns once "lock ok" is in the holder's output, so a request sent afterwards meets a
        // lock that is already taken. The checks are EXPECT because gtest's ASSERT macros cannot
        // be used in a function that returns a value; a failed start gives null, which the caller
        // has to test.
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

// The bundle identifier is checked before the registry is asked, the registry before the
// identifiers: each refusal names the first check that failed.
TEST_F(SongvaultdRequestsProcessTest, IndexRequestsAreRefusedInTheirCheckOrder) {
    struct Case {
        Lines request;
        std::string answer;
    };
    const std::string invalid = "error 1001 A bundle id is required to process the index update";
    // The cases are chosen so that a different order of checks would change an answer. Podcasts is
    // installed yet gets 1001, so being in the registry does not help a bundle identifier that is
    // not accepted. com.velbin.removed is not installed and still gets 1001 rather than 1003.
    // Videos with an empty identifier list gets 1003 rather than 1002, and only Music gets as far
    // as 1002.
    const Case cases[] = {
        {{"index", "com.velbin.Podcasts"}, "index " + invalid},
        {{"index", "com.velbin.removed"}, "index " + invalid},
        {{"index", "-"}, "index " + invalid},
        {{"index-items", "com.velbin.Podcasts", ""}, "index-items " + invalid},
        {{"index", "com.velbin.videos"},
         "index error 1003 Indexing requested for an app that has been removed"},
        {{"index-items", "com.velbin.videos", ""},
         "index-items error 1003 Indexing requested for an app that has been removed"},
        {{"index-items", "com.velbin.Music", ""},
         "index-items error 1002 Identifiers array has zero entries"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(steps(kAllowed, c.request), Lines{c.answer}) << c.request[1];
    // The log line for a valid request must be absent for all seven cases, so a refusal is given
    // before the request counts as received.
    EXPECT_EQ(count("Received valid request to update glimra index"), 0u) << daemonLog();
}

// A valid request is a read-only type 5 operation on the device shared library, queued
// serially after the gate: it waits for a lock held elsewhere and validates the library.
TEST_F(SongvaultdRequestsProcessTest, AValidIndexRequestRunsTypeFiveSeriallyThroughTheGate) {
    auto holder = lockHolder();
    ASSERT_TRUE(holder);
    const std::string out = device.scratch("index.out");
    // Both requests go through one process. While the lock is held only the first is logged, which
    // is why the wait below looks for exactly one line.
    auto launch = device.launch(
        {program(kAllowed), "index", "com.velbin.Music", "index-items", "com.velbin.Music", "a,b"});
    launch.stdoutPath = out;
    auto indexer = testsupport::Process::start(launch);
    ASSERT_TRUE(indexer.ok());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return count("Received valid request to update glimra index for bundle ID "
                     "com.velbin.Music") == 1;
    })) << daemonLog();
    // The request has been logged but nothing is answered yet: it is waiting for the lock, not
    // refused. This has to be read before the holder is killed.
    EXPECT_EQ(testsupport::readText(out), "");
    // SIGKILL gives the holder no chance to unlock, so the lock is freed by the death of its
    // process, and the indexer can then finish with exit code 0.
    holder->kill(SIGKILL);
    ASSERT_EQ((*indexer)->wait(std::chrono::seconds(30)), std::optional<int>(0));
    EXPECT_EQ(testsupport::readText(out), "index ok\nindex-items ok\n");
    EXPECT_EQ(count("database operation to the service's serial queue"), 2u) << daemonLog();
    // SQLite reports user_version 0 for a database that never had one set, so another value shows
    // that the library was set up on the way.
    EXPECT_NE(column(kLibrary, "PRAGMA user_version"), Lines{"0"});
}

TEST_F(SongvaultdRequestsProcessTest, TheSharedLibraryPathPostsOnlyWhenItChanges) {
    // The handler runs on its own serial queue while the test thread reads the vector, so both
    // sides take this mutex.
    std::mutex mutex;
    std::vector<Dictionary> posted;
    int token = -1;
    ASSERT_EQ(platform::notify::registerWithUserInfo(
                  songvaultd::SV3LibraryManagerDeviceSharedLibraryDidChangeDistributedNotification,
                  platform::dispatch::Queue::serial("posted"),
                  [&](const std::string&, const Dictionary& info) {
                      std::lock_guard<std::mutex> lock(mutex);
                      posted.push_back(info);
                  },
                  &token),
              0u);
    // The path starts as kLibrary, so the first set changes nothing, the second moves it to
    // kOther, the third repeats kOther and the fourth is refused. Four sets therefore make one
    // post, and the last step shows that the refusal left kOther in place.
    EXPECT_EQ(steps(kAllowed, {"shared-path", "set-shared-path", kLibrary, "set-shared-path",
                               kOther, "set-shared-path", kOther, "set-shared-path",
                               "/private/var/mobile/Outside.db", "shared-path"}),
              (Lines{"shared-path " + std::string(kLibrary), "set-shared-path ok",
                     "set-shared-path ok", "set-shared-path ok",
                     "set-shared-path error 200 Database path is outside the media library.",
                     "shared-path " + std::string(kOther)}));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return !posted.empty();
    }));
    // Whatever came meanwhile has come by the time a later post arrives.
    ASSERT_EQ(::notify_post("com.velbin.test.fence"), 0u);
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(Value(posted[0]),
              Value(Dictionary{
                  {songvaultd::SV3LibraryManagerNewDeviceSharedLibraryPathKey, Value(kOther)}}));
    // The new path is also stored in the preferences, not just held by the daemon and announced.
    EXPECT_EQ(platform::prefs::copyAppValue(songvaultd::kSVDDeviceSharedLibraryPathPreferencesKey,
                                            songvaultd::kSVSongvaultPreferencesDomain),
              Value(kOther));
    ::notify_cancel(token);
}

// Every library object the daemon holds takes the level: both libraries' statements are
// traced afterwards, and none before.
TEST_F(SongvaultdRequestsProcessTest, TheProfilingLevelReachesEveryLibrary) {
    // Builds a transaction around one SELECT of a literal; the mark makes that statement
    // recognisable in the log. T1 names the transaction begun in the same run, so a script can use
    // this once.
    auto queried = [](const char* path, const char* mark) {
        return Lines{"begin", path, "0",     "query", "T1", std::string("SELECT '") + mark + "'",
                     "end",   "T1", "commit"};
    };
    // Validating both paths first makes the daemon open both libraries before the level is set.
    // The options step comes last, so before-a runs while the level is still unset.
    Lines script = {"validate", kLibrary, "validate", kOther};
    for (const auto& s : queried(kLibrary, "before-a"))
        script.push_back(s);
    script.insert(script.end(), {"options", "1"});
    int exitCode = 0;
    steps(kAllowed, script, &exitCode);
    ASSERT_EQ(exitCode, 0);
    // Each query is a new run after the one that set the level, so the level has to live in the
    // daemon and not in the client's connection.
    for (const auto& [path, mark] : {std::pair{kLibrary, "after-a"}, std::pair{kOther, "after-b"}})
        EXPECT_EQ(steps(kAllowed, queried(path, mark)).back(), "end ok");
    const std::string log = daemonLog();
    // Without this check the two below would also pass if statements were traced all the time.
    EXPECT_EQ(log.find("SQL profile: SELECT 'before-a'"), std::string::npos);
    EXPECT_NE(log.find("SQL profile: SELECT 'after-a'"), std::string::npos) << log;
    EXPECT_NE(log.find("SQL profile: SELECT 'after-b'"), std::string::npos);
}

TEST_F(SongvaultdRequestsProcessTest, LanguageResourcesAndMaintenanceAnswer) {
    const Lines answers =
        steps(kAllowed, {"language", "maintain", kLibrary, "maintain", "/private/var/Outside.db"});
    // Stops the test here if an answer is missing, since the lines below index into the list.
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].rfind("language ", 0), 0u) << answers[0];
    // "language failed" also begins with "language ", so the prefix check alone would accept it.
    EXPECT_NE(answers[0], "language failed");
    EXPECT_EQ(answers[1], "maintain ok");
    EXPECT_EQ(answers[2], "maintain error 200 Database path is outside the media library.");
    EXPECT_EQ(count("Received language resources request from "), 1u);
    // Two maintain requests were sent but one completion is logged: the path outside the media
    // library is refused without running the tasks.
    EXPECT_EQ(count("[MaintenanceTasksOperation] All maintenance completed."), 1u);
}

// The definition's launch event starts the daemon, which posts it in its own process.
TEST_F(SongvaultdRequestsProcessTest, ALaunchEventIsPostedAgainInTheDaemon) {
    // The daemon must not be running yet, or the log line would not show that the event launched
    // it. No step may be sent before this point.
    ASSERT_EQ(device.servicePid(songvaultd::kSVDServiceLabel), 0);
    ASSERT_EQ(::notify_post("com.velbin.carryover.migrationDidFinish"), 0u);
    // notify_post returns without waiting for the launch, so the log is polled until the daemon
    // has started and written the line.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return count("Posting launch event com.velbin.carryover.migrationDidFinish in the "
                     "daemon") == 1;
    })) << daemonLog();
}

} // namespace
} // namespace svdtest
