// wareferryd whole under svcmgr: its data directory and list file on the first start, the
// registry's notices of a real install and removal reaching the phone and the list, the
// profile store's notice, the daily maintenance run fired through svcmgr, and a launch event
// starting a daemon that was not running.
#include "appinstall/FRYWristelMaintenanceScheduler.h"
#include "platform/notify/Notify.h"
#include "platform/svcmgr/ControlClient.h"
#include "platform/svcmgr/Protocol.h"
#include "tests/appinstall/FRYDaemonProcessFixture.h"
#include "tools/workspacectl/FixtureApp.h"

#include <filesystem>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
namespace svcmgr = platform::svcmgr;
using frytest::typeOf;
using platform::Array;
using platform::Dictionary;
using platform::Value;

constexpr const char* kApp = "com.example.watchapp";
constexpr const char* kDataDirectory = "/private/var/mobile/Library/Wareferry";
constexpr const char* kListFile = "/private/var/mobile/Library/Wareferry/AvailableApps.plist";

class FRYDaemonProcessTest : public frytest::FRYDaemonProcessFixture {
protected:
    // Reads the file afresh on each call. A file that is missing, unreadable or not a dictionary
    // gives an empty Dictionary, so the tests can poll this before the daemon has written
    // anything; a missing file and a saved empty dictionary look the same here.
    Dictionary savedList() const {
        auto plist = platform::readPropertyListFile(device_.hostPath(kListFile));
        return plist && plist->isDictionary() ? plist->asDictionary() : Dictionary{};
    }
    // Empty both when the saved list holds no apps and when there is no list yet, so an empty
    // result proves something only after the file, or an app in it, has been seen.
    Dictionary appList() const {
        return platform::getOr<Dictionary>(savedList(), "AppList", Dictionary{});
    }
    // The item goes to one fixed path, so a second call in the same test would build over the
    // first. The check is an EXPECT because an ASSERT cannot return from a function that has a
    // result; the path comes back even if the build failed.
    std::string makeItem() {
        const std::string item = device_.hostPath("/private/var/mobile/Library/Caches/items/item");
        auto made = workspacectl::makeFixtureItem(item, {}, JQV_TEST_CERTS);
        EXPECT_TRUE(made) << (made ? "" : made.error().description());
        return item;
    }
    // svcmgr's entry of the maintenance activity.
    Dictionary activity() const {
        // A failed connection is turned into an EIO result, so that no connection and a failed
        // listing both leave through the one check below with an empty Dictionary.
        auto control = device_.control();
        auto list = control ? control->listActivities()
                            : platform::Result<Array>(platform::Error::posix(EIO));
        if (!list)
            return {};
        for (const Value& a : *list)
            if (a.isDictionary() &&
                platform::getOr<std::string>(a.asDictionary(), svcmgr::protocol::kActivityNameKey,
                                             "") == appinstall::kFRYMaintenanceActivityName)
                return a.asDictionary();
        return {};
    }
    // Gives the last entry of the activity's history, or -1 when svcmgr does not list the activity
    // or it has no history yet. That lets a wait poll it before the first run.
    int64_t lastActivityState() const {
        Array history =
            platform::getOr<Array>(activity(), svcmgr::protocol::kActivityHistoryKey, Array{});
        return history.empty() ? -1 : history.back().asInt();
    }
};

TEST_F(FRYDaemonProcessTest, TheFirstStartWritesTheListAndOnlyAsksForAReunionSync) {
    struct stat st {};
    ASSERT_EQ(::stat(device_.hostPath(kDataDirectory).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_TRUE(logShows("No saved RN state found."));
    // The list is polled because its writing is not tied to anything checked above. Once it is not
    // empty, the version, the RNUUID and the empty AppList are read from a file known to exist.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !savedList().empty(); }));
    EXPECT_EQ(platform::getOr<uint64_t>(savedList(), "Version", 0), 2u);
    EXPECT_TRUE(platform::get<std::string>(savedList(), "RNUUID"));
    EXPECT_EQ(appList(), Dictionary{});
    // The filter accepts every type, so whatever is sent first is what gets checked; asking for
    // type 2 alone would not show that it came first. The second call then has to see two seconds
    // pass with no further sync.
    auto first = nextSync([](const phone::LinkSend&) { return true; });
    ASSERT_TRUE(first);
    EXPECT_EQ(typeOf(*first), 2u) << "the unsolicited reunion sync";
    EXPECT_FALSE(nextSync([](const phone::LinkSend&) { return true; }, std::chrono::seconds(2)));
}

TEST_F(FRYDaemonProcessTest, AnInstallAndARemovalThroughTheRegistryReachThePhoneAndTheList) {
    ASSERT_TRUE(nextSyncOfType(2));
    ASSERT_TRUE(platform::getOr<bool>(registry({"install", makeItem()}), "ok", false));
    auto installed = nextSyncOfType(4);
    ASSERT_TRUE(installed) << "the registered notice reached no one";
    const Array entries = platform::getOr<Array>(installed->payload.asDictionary(), "IA", Array{});
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(platform::getOr<std::string>(entries[0].asDictionary(), "B", ""), kApp);
    // The phone hearing of the install does not mean the list is on disk yet, so the file is
    // polled. Seeing the app here also gives the later wait for an empty list its meaning, since
    // an absent file would look empty too.
    ASSERT_TRUE(testsupport::waitUntil([&] { return appList().count(kApp) == 1; }));

    ASSERT_TRUE(platform::getOr<bool>(registry({"uninstall", kApp}), "ok", false));
    auto removed = nextSyncOfType(5);
    ASSERT_TRUE(removed);
    EXPECT_EQ(platform::getOr<Array>(removed->payload.asDictionary(), "BL", Array{}),
              (Array{kApp}));
    EXPECT_TRUE(testsupport::waitUntil([&] { return appList().empty(); }));
}

TEST_F(FRYDaemonProcessTest, TheProfileNoticeAloneTellsThePhone) {
    ASSERT_TRUE(nextSyncOfType(2));
    ASSERT_EQ(notify_post("JQVProvisioningProfileInstalled"), 0u);
    // Any type is accepted here, so a different sync sent ahead of type 14 would fail the test
    // instead of being passed over.
    auto sent = nextSync([](const phone::LinkSend&) { return true; });
    ASSERT_TRUE(sent);
    EXPECT_EQ(typeOf(*sent), 14u);
}

TEST_F(FRYDaemonProcessTest, TheMaintenanceRunFiredBySvcmgrAsksForAReunionSyncAndIsDone) {
    // Takes the sync that the start itself sends. Left in place, it could be mistaken for the one
    // the fired run has to cause, as both are of type 2.
    ASSERT_TRUE(nextSyncOfType(2));
    const Dictionary criteria = appinstall::FRYWristelMaintenanceScheduler::activityCriteria();
    // Firing has to wait until svcmgr lists the activity under its name with exactly the
    // scheduler's criteria. Until then activity() gives an empty Dictionary, which does not match.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return platform::getOr<Dictionary>(activity(), svcmgr::protocol::kActivityCriteriaKey,
                                           Dictionary{}) == criteria;
    }));
    auto control = device_.control();
    ASSERT_TRUE(control);
    ASSERT_TRUE(control->fire(appinstall::kFRYMaintenanceActivityName).ok());
    auto reunion = nextSyncOfType(2);
    ASSERT_TRUE(reunion);
    // The sync may reach the phone before svcmgr has recorded the last state of the run, so the
    // history is polled.
    EXPECT_TRUE(testsupport::waitUntil([&] { return lastActivityState() == 5; }));
    EXPECT_TRUE(logShows("lets do a reunion sync"));
}

// hopd refuses this copy the transfer service: the daemon logs it and serves the rest, once.
class FRYDaemonWithoutTransfersProcessTest : public FRYDaemonProcessTest {
protected:
    // Only the executable is swapped; the rest of the service definition stays as the fixture made
    // it, so svcmgr runs this copy just as it runs the full daemon.
    void adjust(Dictionary& definition) override {
        definition["Executable"] =
            testsupport::builtProgram("tests/appinstall/clients/wareferryd_without_transfers");
    }
};

TEST_F(FRYDaemonWithoutTransfersProcessTest, TheSyncTheWatcherAndTheServiceRunOnInOneProcess) {
    EXPECT_TRUE(logShows("Failed to create HOPService for com.velbin.private.quorl.wareferry"));
    // The pid is taken before any traffic and compared after the install. A daemon that had died
    // and been started again would show a new pid, and the serving line would be logged more than
    // once.
    const pid_t pid = device_.servicePid(appinstall::kFRYServiceLabel);
    ASSERT_TRUE(nextSyncOfType(2)) << "the sync connection";
    EXPECT_EQ(ask("all", {"remove"}), Dictionary{}) << "the application-manager service";
    ASSERT_TRUE(platform::getOr<bool>(registry({"install", makeItem()}), "ok", false));
    ASSERT_TRUE(nextSyncOfType(4)) << "the registry's notice through the watcher";
    EXPECT_TRUE(testsupport::waitUntil([&] { return appList().count(kApp) == 1; }));
    EXPECT_EQ(device_.servicePid(appinstall::kFRYServiceLabel), pid);
    EXPECT_EQ(occurrences("Serving the phone's transfers and sync requests"), 1u);
}

// Started only by its events: the profile notice starts it and is handed to it.
class FRYDaemonLaunchEventProcessTest : public frytest::FRYDaemonProcessFixture {
protected:
    // With these three values neither loading the definition nor an exit starts the daemon, which
    // leaves the posted notice as the thing that does. startsAtLoad() tells the fixture the same,
    // and the test calls waitServing() itself.
    void adjust(Dictionary& definition) override {
        definition["StartWhenLoaded"] = false;
        definition["RestartOnExit"] = false;
        definition["StartOnRequest"] = true;
    }
    bool startsAtLoad() const override { return false; }
};

TEST_F(FRYDaemonLaunchEventProcessTest, AProfileNoticeStartsTheDaemonAndReachesThePhone) {
    // Pid 0 before the post shows that nothing was running. The notice is posted once only, so the
    // type 14 sync must come from the very event that started the daemon.
    EXPECT_EQ(device_.servicePid(appinstall::kFRYServiceLabel), 0);
    ASSERT_EQ(notify_post("JQVProvisioningProfileInstalled"), 0u);
    ASSERT_TRUE(waitServing());
    EXPECT_TRUE(nextSyncOfType(14));
}

} // namespace
