// The pairing folder as the registry gives it: hopd under svcmgr on a fresh device, the phone
// CLI pairing a phone, and the state files in that pairing's storage folder.
#include "calendarsync/JAVDatabaseFileManager.h"
#include "calendarsync/JAVSeenMap.h"
#include "calendarsync/JAVSyncBundle/Models/JAVRecordMap.h"
#include "calendarsync/JAVTinyStore.h"
#include "platform/caldb/CalRecordID.h"
#include "platform/foundation/DevicePath.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/daemon/HOPServiceDefinition.h"
#include "platform/log/Logger.h"
#include "platform/pairing/PQPairedDeviceRegistry.h"
#include "platform/tube/UnixSocket.h"
#include "tests/calendarsync/StoreTestSupport.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/WaitUntil.h"

#include <filesystem>

namespace storetest {
namespace {

// Runs hopd on a simulated device and checks which folder and files the calendar stores make for a
// paired phone, and how they behave with no phone paired. Both tests reset the pairing registry,
// build a JAVDatabaseFileManager and hand it to the tiny store, the record map and the seen map,
// so all three take their location from one manager. The reset has to come before the manager,
// which reads the pairing. The paired test then opens a second manager and new stores over the
// same files to show that the values were kept.
constexpr const char* kPhone = "6F1C2B1E-9A55-4E0B-8D3A-0C4A3C9E7B21";

class JAVPairingFolderProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto added = device_.addService(hopd::HOPServiceDefinition(hopd::HOPBuiltProgramPath()));
        ASSERT_TRUE(added.ok()) << added.error().description();
        auto started = device_.start();
        ASSERT_TRUE(started.ok()) << started.error().description();
        // Polls for up to 20 seconds until the daemon's link socket is live, so that pairing
        // doesn't begin before hopd can be reached. A failed ASSERT here also keeps the test body
        // from running.
        ASSERT_TRUE(testsupport::waitUntil(
            [] {
                return platform::tube::UnixSocket::isLive(
                    platform::DevicePath(platform::hop::kHOPLinkSocketPath));
            },
            std::chrono::seconds(20)));
        // The tests match log lines that contain whole paths, so private values must be shown. The
        // setting is static and outlives the fixture, which is why TearDown turns it off.
        platform::log::Logger::setShowPrivate(true);
    }
    void TearDown() override { platform::log::Logger::setShowPrivate(false); }

    void pair() {
        auto r = device_.pairPhone({"--id", kPhone, "--name", "Phone"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The pairing was made through the phone CLI, not through this process's registry. The
        // reset makes the next lookup see it.
        platform::pairing::PQPairedDeviceRegistry::resetForTesting();
    }

    testsupport::Device device_{testsupport::DeviceOptions{true, testsupport::kTestTimeScale}};
    LogCapture log_;
};

TEST_F(JAVPairingFolderProcessTest, AFreshPairingGetsItsFolderAndTheStateFilesSurviveARestart) {
    pair();
    auto manager = std::make_shared<JAVDatabaseFileManager>();
    auto storePath = manager->pairingStorePath();
    ASSERT_TRUE(storePath);
    EXPECT_EQ(manager->pairingID(), kPhone);
    const std::filesystem::path folder = std::filesystem::path(*storePath) / "AgendakitSync";
    EXPECT_FALSE(std::filesystem::exists(folder)) << "made on the first path request";

    auto store = JAVTinyStore::initWithDatabaseManager(manager);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(store->path(), (folder / "tinyStore.plist").string());
    EXPECT_EQ(log_.count("Returning suggested db path: " + (folder / "tinyStore.plist").string()),
              1u);
    // The two reads use different defaults, -1 and 0, and each gets its own back, so a missing key
    // yields the caller's default and not a fixed number.
    EXPECT_EQ(
        store->getIntegerValueForKey("com.velbin.agendakitsync.changeobserver.sequencenumber", -1),
        -1);
    EXPECT_EQ(store->getIntegerValueForKey("FaultCount", 0), 0);
    store->setIntegerValue(5, "FaultCount");
    EXPECT_EQ(store->getIntegerValueForKey("FaultCount", 0), 5);
    // Until here the 5 may exist only in memory. The second store below can read it only if this
    // writes it to tinyStore.plist.
    store->flush();

    auto recordID = std::make_shared<const platform::caldb::CalRecordID>(2, 9, 0);
    auto map = JAVRecordMap::initWithDatabaseManager(manager);
    map->setIdentifier("UID::CAL", recordID);
    EXPECT_TRUE(map->commit());
    auto seen = JAVSeenMap::initWithDatabaseManager(manager);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->dbFilename(), (folder / "SeenMap.db").string());
    // The store and the map are released before the files are opened again, so the values read
    // below come from disk and not from these objects.
    store.reset();
    map.reset();

    auto again = std::make_shared<JAVDatabaseFileManager>();
    EXPECT_EQ(JAVTinyStore::initWithDatabaseManager(again)->getIntegerValueForKey("FaultCount", 0),
              5);
    EXPECT_EQ(JAVRecordMap::initWithDatabaseManager(again)->identifierForRecordID(recordID),
              "UID::CAL");
    EXPECT_TRUE(std::filesystem::exists(folder / "RecordMap.db"));

    // The wearer's alone, whatever the umask: the folder 0700, each state file 0600.
    struct Mode {
        std::filesystem::path path;
        mode_t mode;
    };
    // lstat looks at the entry itself and doesn't follow a link. The mask 07777 drops the file
    // type but keeps the setuid, setgid and sticky bits, so a folder reported as 040700 compares
    // as 0700 and a stray special bit would fail.
    for (const Mode& m : {Mode{folder, 0700}, Mode{folder / "tinyStore.plist", 0600},
                          Mode{folder / "RecordMap.db", 0600}, Mode{folder / "SeenMap.db", 0600}}) {
        SCOPED_TRACE(m.path.string());
        struct stat st {};
        ASSERT_EQ(::lstat(m.path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, m.mode);
    }
}

TEST_F(JAVPairingFolderProcessTest, WithoutAPairingTheStoreWorksInMemoryOnly) {
    platform::pairing::PQPairedDeviceRegistry::resetForTesting();
    auto manager = std::make_shared<JAVDatabaseFileManager>();
    EXPECT_EQ(manager->pairingStorePath(), std::nullopt);
    EXPECT_EQ(manager->pairingID(), std::nullopt);
    auto store = JAVTinyStore::initWithDatabaseManager(manager);
    EXPECT_EQ(
        log_.countAtLevel("pairingStorePath is nil. Pairing state will not be saved correctly.",
                          platform::log::kLevelError),
        1u);
    EXPECT_EQ(log_.count("Returning suggested db path: (null)"), 1u);
    store->setIntegerValue(3, "FaultCount");
    EXPECT_EQ(store->getIntegerValueForKey("FaultCount", 0), 3);
    // With no path there is nowhere to write: the flush logs a single error, while the value set
    // above stays readable in memory.
    store->flush();
    EXPECT_EQ(log_.countAtLevel("Error writing out plist", platform::log::kLevelError), 1u);

    auto map = JAVRecordMap::initWithDatabaseManager(manager);
    map->setIdentifier("temp", std::make_shared<const platform::caldb::CalRecordID>(1, 1, 0));
    EXPECT_EQ(map->count(), 1u) << "the private temporary database";
    EXPECT_TRUE(JAVSeenMap::initWithDatabaseManager(manager));
}

} // namespace
} // namespace storetest
