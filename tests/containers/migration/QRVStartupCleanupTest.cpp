/*
 * Checks two clean-up jobs of the daemon's start: sweeping invalid entries out of container class
 * roots, and moving backed-up system containers into their live place. The tests build directories
 * by hand, call the operation directly and look at what is left on disk. Which identifiers count
 * as known comes from the shared whitelist, which is dropped when the build type changes, so a
 * test sets the build type before it takes an identifier. An injected rename failure applies
 * beyond the test body and is cleared in TearDown.
 */
#include "containers/operations/QRVStartupCleanup.h"

#include "containers/front/QRVClientConnection.h"
#include "containers/storage/QRVMetadata.h"
#include "platform/fs/Rename.h"
#include "tests/containers/storage/StorageFixture.h"

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using crated::QRVClientConnection;
using crated::QRVGlobalConfiguration;
using crated::QRVWhitelist;

constexpr const char* kUuidName = "6C4B7E0A-3F1D-4E55-9A0B-2B7D1C9E8F10";

class QRVStartupCleanupTest : public storagetest::StorageFixture {
protected:
    // The sweep and restore tests need a real mobile user. An id of 0 stops the test here, before
    // paths are built from it.
    void SetUp() override {
        StorageFixture::SetUp();
        if (IsSkipped())
            return;
        mobile = QRVGlobalConfiguration::sharedInstance().currentMobileUserId();
        ASSERT_NE(mobile, 0u);
    }
    // The rename failure is global state, so it is cleared before the base tears down and cannot
    // reach a later test.
    void TearDown() override {
        platform::fs::failRenamesForTesting(nullptr, 0);
        StorageFixture::TearDown();
    }

    std::string classRoot(uint32_t user, uint64_t containerClass) {
        return QRVGlobalConfiguration::sharedInstance()
            .containerDirectoryURLForUser(user, containerClass, false)
            .path();
    }

    // An entry of a class root, with or without the metadata file.
    static void entry(const std::string& path, bool withMetadata) {
        fs::create_directories(path);
        if (withMetadata)
            std::ofstream(path + "/" + crated::kQRVMetadataFileName) << "x";
    }

    // The whitelist is shared and may have been built under the previous answer, so it is dropped
    // after the answer changes and built again at its next use.
    void setInternalBuild(bool internal) {
        platform::devinfo::setAnswerForTesting("InternalBuild", platform::Value(internal));
        QRVWhitelist::resetSharedWhitelistForTesting();
    }

    QRVClientConnection connection{std::nullopt, true};
    uint32_t mobile = 0;
};

// A row survives only with a metadata file and a name that fits its class: a UUID for class 2
// under the mobile user, a well-known identifier for classes 12 and 13 under user 499. So "notes"
// goes despite its metadata, and the UUID name goes without it.
TEST_F(QRVStartupCleanupTest, OrphanSweepKeepsOnlyValidContainers) {
    const QRVWhitelist& whitelist = QRVWhitelist::sharedWhitelist();
    const std::string system = whitelist.wellknownSystemContainers().front();
    const std::string group = whitelist.wellknownSystemGroupContainers().front();
    struct Case {
        uint32_t user;
        uint64_t containerClass;
        std::string name;
        bool withMetadata;
        bool kept;
    };
    // The last row asks the whitelist for its expected result, because a system container
    // identifier may also be listed as a system group.
    const Case cases[] = {
        {mobile, 2, "notes", true, false},
        {mobile, 2, kUuidName, false, false},
        {mobile, 2, kUuidName, true, true},
        {499, 12, system, true, true},
        {499, 12, "com.example.unknown", true, false},
        {499, 12, system, false, false},
        {499, 13, group, true, true},
        {499, 13, system, true, whitelist.systemGroupContainerIdIsWellknown(system)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " in class " + std::to_string(c.containerClass));
        const std::string path = classRoot(c.user, c.containerClass) + "/" + c.name;
        // Some rows share a path. The well-known system container is first kept with metadata and
        // later tried without it; a leftover metadata file would turn that later row into a kept
        // one.
        fs::remove_all(path);
        entry(path, c.withMetadata);
        crated::QRVCleanupOrphanedDataForUser(connection, c.user, c.containerClass);
        EXPECT_EQ(fs::exists(path), c.kept);
    }
}

TEST_F(QRVStartupCleanupTest, RestoreInstallsTheBackupAndPutsAFailedItemAside) {
    setInternalBuild(true); // keeps the backup, so what landed aside can be seen
    const std::string id = QRVWhitelist::sharedWhitelist().wellknownSystemContainers().front();
    auto user = QRVGlobalConfiguration::sharedInstance().getPerUserConfigurationForCurrentMobileUser();
    const std::string data = user->systemContainerBackupDirectory().path();
    fs::create_directories(data + "/" + id);
    std::ofstream(data + "/" + id + "/installed") << "a";
    std::ofstream(data + "/" + id + "/stuck") << "b";
    // This stands for a restore that was cut short earlier, with an entry that is not in the
    // current backup.
    fs::create_directories(data + ".inprogress/stale");
    const std::string liveRoot = classRoot(499, 12);
    platform::fs::failRenamesForTesting(
        [&](const std::string& to) {
            // Only a rename whose destination is "stuck" below the live root fails. "installed"
            // still goes through, and so does moving "stuck" aside, since that destination lies
            // outside the live root.
            return to.starts_with(liveRoot) && to.ends_with("/stuck");
        },
        EIO);

    crated::QRVMoveSystemContainersIntoPlace(connection);

    EXPECT_TRUE(fs::exists(liveRoot + "/" + id + "/installed"));
    // One failed item must not undo its neighbour: "installed" stays live while "stuck" is found
    // under the .failed name with its container identifier kept in the path.
    EXPECT_FALSE(fs::exists(liveRoot + "/" + id + "/stuck"));
    EXPECT_TRUE(fs::exists(data + ".inprogress.failed/" + id + "/stuck"));
    EXPECT_FALSE(fs::exists(data + ".inprogress/stale")) << "a stale in-progress copy is replaced";
    EXPECT_FALSE(fs::exists(data));
}

// The same restore without an injected failure: the item goes live, and on a build that is not
// internal the whole base directory goes, not just the data directory inside it.
TEST_F(QRVStartupCleanupTest, RestoreRemovesTheBackupOnOtherBuilds) {
    setInternalBuild(false);
    const std::string id = QRVWhitelist::sharedWhitelist().wellknownSystemContainers().front();
    auto user = QRVGlobalConfiguration::sharedInstance().getPerUserConfigurationForCurrentMobileUser();
    const std::string base = user->systemContainerBackupBaseDirectory().path();
    fs::create_directories(user->systemContainerBackupDirectory().path() + "/" + id);
    std::ofstream(user->systemContainerBackupDirectory().path() + "/" + id + "/file") << "a";

    crated::QRVMoveSystemContainersIntoPlace(connection);

    EXPECT_TRUE(fs::exists(classRoot(499, 12) + "/" + id + "/file"));
    EXPECT_FALSE(fs::exists(base));
}

} // namespace
