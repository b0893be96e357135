// The app-list watcher over a fake registry and a fake sync connection: what it tells the
// phone and what it keeps in "AvailableApps.plist" at start and after registry notifications.
#include "appinstall/FRYRunbookWatcher.h"

#include "platform/foundation/PropertyList.h"
#include "platform/log/LogSink.h"
#include "tests/appinstall/FRYWatcherFakes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>

namespace {

using watchertest::App;
using watchertest::FakeRegistry;
using watchertest::FakeSync;
using appinstall::FRYProxyList;
using platform::Array;
using platform::Dictionary;
using platform::Uuid;
using platform::Value;

using Ids = std::vector<std::string>;

// Runs the watcher against an in-memory registry and sync connection, with its list file in a
// temporary directory. SetUp fills the registry, start() makes a watcher and waits until its state
// queue is idle, and the tests then compare three records: the sync calls, the log lines and the
// saved property list. A test that needs an earlier run's state writes the file before start(). A
// test that sends notifications has to call drain() before it looks at any result, because the
// watcher works on its own queue.
class FRYRunbookWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink can be called from the watcher's queue while the test thread reads the lines,
        // so both sides take logMutex_.
        platform::log::setTestSink([this](const platform::log::LogLine& line) {
            std::lock_guard lock(logMutex_);
            lines_.push_back(line.message);
        });
        // The sequence numbers 3 and 5 of the first two apps come back in currentFile(). The other
        // three entries each have one property that keeps them off the list.
        registry_->put({"com.example.watch", 3});
        registry_->put({.id = "com.velbin.removable", .sequence = 5, .user = false, .dialkit = false});
        registry_->put({.id = "com.velbin.fixed", .user = false, .dialkit = false, .deletable = false});
        registry_->put({.id = "com.example.phoneonly", .dialkit = false});
        registry_->put({.id = "com.example.loading", .placeholder = true});
    }
    // The sink captures this, so it is taken out before the fixture's mutex and lines are
    // destroyed.
    void TearDown() override { platform::log::setTestSink({}); }

    std::string listPath() const { return root_.file(appinstall::kFRYAvailableAppsFileName); }

    // The watcher shares registry_ and sync_ with the fixture, so a test can change the registry
    // after the start and the watcher sees it. Tests that look just at the start's effects drop
    // the returned pointer; the initial scan has finished by then.
    std::shared_ptr<appinstall::FRYRunbookWatcher> start() {
        auto watcher = appinstall::FRYRunbookWatcher::make({registry_, sync_, platform::fs::FileURL::fileURLWithPath(listPath())});
        drain(*watcher);
        return watcher;
    }
    // The empty block runs after the work queued before it, so returning from sync means that work
    // is done. This replaces sleeping.
    static void drain(appinstall::FRYRunbookWatcher& watcher) { watcher.stateQueue()->sync([] {}); }

    // Compares whole lines and not substrings, so a changed word or app id in a message makes the
    // check fail.
    bool logged(const std::string& text) {
        std::lock_guard lock(logMutex_);
        return std::count(lines_.begin(), lines_.end(), text) > 0;
    }
    int countLogged(const std::string& text) {
        std::lock_guard lock(logMutex_);
        return int(std::count(lines_.begin(), lines_.end(), text));
    }

    // A missing file, an unreadable one and a property list that is no dictionary all give
    // nullopt.
    std::optional<Dictionary> savedFile() const {
        auto plist = platform::readPropertyListFile(listPath());
        if (!plist || !plist->isDictionary())
            return std::nullopt;
        return plist->asDictionary();
    }
    // The undecoded bytes show a rewrite that leaves the contents equal, which savedFile() would
    // hide. A missing file reads as an empty string.
    std::string fileBytes() const {
        std::ifstream in(listPath(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    // A failed ASSERT leaves just this helper; the calling test goes on, with the failure
    // recorded.
    void writeFile(const Dictionary& contents, platform::PropertyListFormat format = platform::PropertyListFormat::Binary) {
        auto bytes = platform::writePropertyList(contents, format);
        ASSERT_TRUE(bytes);
        std::ofstream(listPath(), std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    }
    // The file the first start writes for the fixture's registry.
    Dictionary currentFile(uint64_t watchSequence = 3) {
        // The UUID is read from the registry at the time of the call. After setUUID the expected
        // file therefore carries the new identity, and a comparison proves that the watcher
        // rewrote the file.
        Uuid uuid;
        registry_->getKnowledgeUUID(&uuid);
        return Dictionary{{"Version", Value(uint64_t(2))},
                          {"AppList", Dictionary{{"com.example.watch", Value(watchSequence)},
                                                 {"com.velbin.removable", Value(uint64_t(5))}}},
                          {"RNUUID", uuid.string()}};
    }

    // Each test has a fresh fixture and so an empty directory: no list file exists until the test
    // or the watcher writes one.
    testsupport::TempDir root_{"fry-watcher"};
    std::shared_ptr<FakeRegistry> registry_ = std::make_shared<FakeRegistry>();
    std::shared_ptr<FakeSync> sync_ = std::make_shared<FakeSync>();
    std::mutex logMutex_;
    std::vector<std::string> lines_;
};

TEST_F(FRYRunbookWatcherTest, FirstStartRebuildsSendsOnlyTheReunionSyncAndWritesTheList) {
    start();
    EXPECT_TRUE(logged("No saved RN state found."));
    EXPECT_TRUE(logged("Rebuilding app info because we're out of sync with RN"));
    EXPECT_EQ(sync_->rebuilds, 1);
    // A rebuild is announced by the reunion sync alone; the two apps found are not also reported
    // as added.
    EXPECT_TRUE(sync_->notes.empty());
    auto saved = savedFile();
    ASSERT_TRUE(saved);
    // Only the watch app and the removable built-in app: never a fixed built-in, a phone-only
    // app or a placeholder.
    EXPECT_EQ(*saved, currentFile());
}

TEST_F(FRYRunbookWatcherTest, OutdatedOrDamagedFileIsRebuilt) {
    struct Case {
        const char* name;
        // When this is nullopt, raw is written to the file instead.
        std::optional<Dictionary> contents;
        std::string raw;
        // An empty line means that no particular log message is required for the case.
        std::string line;
    };
    Uuid uuid;
    registry_->getKnowledgeUUID(&uuid);
    // Lacks com.velbin.removable on purpose or not, the effect is the same: if a bad file were
    // accepted, the scan would report that app as added, and the checks for one rebuild and no
    // notes would fail.
    const Dictionary goodList{{"com.example.watch", Value(uint64_t(3))}};
    // Except for the last case, each file has one fault beside a matching UUID. A version that is
    // missing or of the wrong type is logged as 0, while version 2 with a member of the wrong type
    // gets the deserialize message.
    const Case cases[] = {
        {"version 1", Dictionary{{"Version", Value(uint64_t(1))}, {"AppList", goodList}, {"RNUUID", uuid.string()}}, "",
         "Saved RN state was out of date (was version 1); rebuilding."},
        {"no version", Dictionary{{"AppList", goodList}, {"RNUUID", uuid.string()}}, "",
         "Saved RN state was out of date (was version 0); rebuilding."},
        {"version as text", Dictionary{{"Version", "2"}, {"AppList", goodList}, {"RNUUID", uuid.string()}}, "",
         "Saved RN state was out of date (was version 0); rebuilding."},
        {"string sequence", Dictionary{{"Version", Value(uint64_t(2))}, {"AppList", Dictionary{{"com.example.watch", "3"}}},
                                       {"RNUUID", uuid.string()}}, "",
         "Failed to deserialize all app state; discarding and rebuilding."},
        {"list is text", Dictionary{{"Version", Value(uint64_t(2))}, {"AppList", "x"}, {"RNUUID", uuid.string()}}, "",
         "Failed to deserialize all app state; discarding and rebuilding."},
        {"uuid is a number", Dictionary{{"Version", Value(uint64_t(2))}, {"AppList", goodList}, {"RNUUID", Value(int64_t(4))}}, "",
         "Failed to deserialize all app state; discarding and rebuilding."},
        {"not a property list", std::nullopt, "bplist00\xff\xff garbage", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the counters and lines of the previous case are cleared
        // first. The file needs no clearing because it is overwritten below.
        sync_->rebuilds = 0;
        sync_->notes.clear();
        {
            std::lock_guard lock(logMutex_);
            lines_.clear();
        }
        if (c.contents)
            writeFile(*c.contents);
        else
            std::ofstream(listPath(), std::ios::binary) << c.raw;
        start();
        if (!c.line.empty()) {
            EXPECT_TRUE(logged(c.line));
        }
        EXPECT_EQ(sync_->rebuilds, 1);
        EXPECT_TRUE(sync_->notes.empty());
        // The rebuilt file holds the registry's full list, not the shorter goodList from the
        // damaged one.
        EXPECT_EQ(savedFile(), currentFile());
    }
}

TEST_F(FRYRunbookWatcherTest, UnchangedRegistryTellsNobodyAndLeavesTheFile) {
    // Saved in the other format: a rewrite would show as binary bytes.
    writeFile(currentFile(), platform::PropertyListFormat::Xml);
    // Taken before the start, since the start is what must not touch the file.
    const std::string before = fileBytes();
    start();
    EXPECT_TRUE(logged("RN DB UUID matches; rescanning apps"));
    EXPECT_EQ(sync_->rebuilds, 0);
    EXPECT_TRUE(sync_->notes.empty());
    EXPECT_EQ(fileBytes(), before);
}

TEST_F(FRYRunbookWatcherTest, ChangesWhileStoppedAreReportedPerApp) {
    // Saves com.example.watch with sequence 2 while the registry has 3, which makes it an update.
    // com.velbin.removable is 5 on both sides and must not be reported.
    Dictionary saved = currentFile(2);
    // In the file but not in the registry, so the scan has to report it as removed.
    saved["AppList"].asDictionary()["com.example.gone"] = Value(uint64_t(9));
    writeFile(saved);
    registry_->put({"com.example.new", 1});
    start();
    EXPECT_TRUE(logged("Sequence number mismatch for app com.example.watch"));
    // One note carries the additions, updates and removals together.
    ASSERT_EQ(sync_->notes.size(), 1u);
    EXPECT_EQ(sync_->notes[0].added, Ids{"com.example.new"});
    EXPECT_EQ(sync_->notes[0].updated, Ids{"com.example.watch"});
    EXPECT_EQ(sync_->notes[0].removed, Ids{"com.example.gone"});
    EXPECT_EQ(sync_->rebuilds, 0);
    auto file = savedFile();
    ASSERT_TRUE(file);
    EXPECT_EQ((*file)["AppList"], (Dictionary{{"com.example.new", Value(uint64_t(1))},
                                              {"com.example.watch", Value(uint64_t(3))},
                                              {"com.velbin.removable", Value(uint64_t(5))}}));
}

TEST_F(FRYRunbookWatcherTest, RegistryRebuiltUnderANewUUIDAsksForAReunionSyncOnly) {
    writeFile(currentFile());
    // Apps and sequence numbers still match the file; just the identity differs. That alone is
    // enough to drop the comparison per app and ask for a full sync.
    registry_->setUUID(Uuid::random());
    start();
    EXPECT_EQ(sync_->rebuilds, 1);
    EXPECT_TRUE(sync_->notes.empty());
    EXPECT_EQ(savedFile(), currentFile());
}

TEST_F(FRYRunbookWatcherTest, InstallNotifications) {
    auto watcher = start();
    // The first start already counted one rebuild; clearing it lets the check further down see
    // those caused by notifications.
    sync_->rebuilds = 0;
    // Placeholders and notices that name no app change nothing.
    watcher->applicationInstalledWithUserInfoDictionary({{"isPlaceholder", true}, {"bundleIDs", Array{"com.example.x"}}});
    watcher->applicationInstalledWithUserInfoDictionary({});
    // Names a known app, but as text instead of an array, so the notice counts as naming none.
    watcher->applicationInstalledWithUserInfoDictionary({{"bundleIDs", "com.example.watch"}});
    drain(*watcher);
    EXPECT_TRUE(sync_->notes.empty());

    // One app is unknown to the watcher, and the other goes from sequence 3 to 4, so a single
    // notice yields an addition and an update. The number in the array below is skipped without
    // spoiling the other entries.
    registry_->put({"com.example.new", 7});
    registry_->put({"com.example.watch", 4});
    watcher->applicationInstalledWithUserInfoDictionary(
        {{"isPlaceholder", false},
         {"bundleIDs", Array{"com.example.new", "com.example.watch", Value(int64_t(5)), "com.velbin.fixed"}}});
    drain(*watcher);
    EXPECT_TRUE(logged("Adding app com.example.new"));
    EXPECT_TRUE(logged("Updating entry for app com.example.watch"));
    EXPECT_TRUE(logged("Failed to discover app com.velbin.fixed; removing from available apps"));
    ASSERT_EQ(sync_->notes.size(), 1u);
    EXPECT_EQ(sync_->notes[0].added, Ids{"com.example.new"});
    EXPECT_EQ(sync_->notes[0].updated, Ids{"com.example.watch"});
    // The fixed built-in app was not in the list before, yet a notice naming it is passed on as a
    // removal because the app does not qualify.
    EXPECT_EQ(sync_->notes[0].removed, Ids{"com.velbin.fixed"});
    EXPECT_EQ(sync_->rebuilds, 0);
    auto file = savedFile();
    ASSERT_TRUE(file);
    EXPECT_EQ((*file)["AppList"], (Dictionary{{"com.example.new", Value(uint64_t(7))},
                                              {"com.example.watch", Value(uint64_t(4))},
                                              {"com.velbin.removable", Value(uint64_t(5))}}));
}

TEST_F(FRYRunbookWatcherTest, UninstallNotifications) {
    auto watcher = start();
    const std::string before = fileBytes();
    // The app is still in the registry, so the notice alone must not take it off the list.
    watcher->applicationUninstalledWithUserInfoDictionary({{"bundleIDs", Array{"com.example.watch"}}});
    watcher->applicationUninstalledWithUserInfoDictionary({{"bundleIDs", Array{"com.example.unknown"}}});
    drain(*watcher);
    EXPECT_TRUE(logged("Got removal notice for app com.example.unknown but we didn't know about it."));
    EXPECT_TRUE(sync_->notes.empty());
    EXPECT_EQ(fileBytes(), before);

    // From here the registry agrees that the app is gone. The placeholder notice is still ignored,
    // and the plain one after it takes effect.
    registry_->remove("com.example.watch");
    watcher->applicationUninstalledWithUserInfoDictionary({{"isPlaceholder", true}, {"bundleIDs", Array{"com.example.watch"}}});
    drain(*watcher);
    EXPECT_TRUE(sync_->notes.empty());
    watcher->applicationUninstalledWithUserInfoDictionary({{"bundleIDs", Array{"com.example.watch"}}});
    drain(*watcher);
    EXPECT_TRUE(logged("Removing app com.example.watch"));
    ASSERT_EQ(sync_->notes.size(), 1u);
    EXPECT_EQ(sync_->notes[0].removed, Ids{"com.example.watch"});
    auto file = savedFile();
    ASSERT_TRUE(file);
    // The entry with sequence 5 stays, so a removal edits the list and does not rebuild it.
    EXPECT_EQ((*file)["AppList"], (Dictionary{{"com.velbin.removable", Value(uint64_t(5))}}));
}

TEST_F(FRYRunbookWatcherTest, NotificationAfterTheRegistryChangedIdentityResyncs) {
    auto watcher = start();
    // Changed after the start, so the watcher meets the new identity while handling the
    // notification.
    registry_->setUUID(Uuid::random());
    registry_->put({"com.example.new", 1});
    watcher->applicationInstalledWithUserInfoDictionary({{"bundleIDs", Array{"com.example.new"}}});
    drain(*watcher);
    ASSERT_EQ(sync_->notes.size(), 1u);
    // One rebuild from the first start and one from the resync that the new UUID forces.
    EXPECT_EQ(sync_->rebuilds, 2);
    // currentFile() now returns the new UUID; the added app is the one thing it does not know
    // about.
    Dictionary expected = currentFile();
    expected["AppList"].asDictionary()["com.example.new"] = Value(uint64_t(1));
    EXPECT_EQ(savedFile(), expected);
}

TEST_F(FRYRunbookWatcherTest, RegistryWithoutAUUIDIsScannedOnceAndNothingIsSaved) {
    registry_->setUUID(std::nullopt);
    start();
    // A missing UUID is not taken for one that changed during the scan, so there is no retry.
    EXPECT_EQ(registry_->enumerations(), 1);
    EXPECT_EQ(sync_->rebuilds, 1);
    EXPECT_TRUE(logged("RN reported no database UUID; app list not saved"));
    EXPECT_FALSE(savedFile());
}

TEST_F(FRYRunbookWatcherTest, RegistryChangingDuringEveryScanIsRetriedThreeTimes) {
    registry_->setUnstable();
    start();
    // The first scan plus the retries: with the 3 retries named in the last log line, that is 4
    // enumerations.
    EXPECT_EQ(registry_->enumerations(), 1 + appinstall::kFRYResyncMaxRetries);
    EXPECT_EQ(countLogged("RN database UUID changed during resync; retrying"), appinstall::kFRYResyncMaxRetries);
    EXPECT_TRUE(logged("RN database UUID kept changing during resync; giving up after 3 retries"));
    // A list whose identity would not settle is not written.
    EXPECT_FALSE(savedFile());
}

} // namespace
