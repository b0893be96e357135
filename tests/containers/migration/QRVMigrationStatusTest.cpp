/*
 * Checks how the record of build upgrades and finished migrations is read, extended and rebuilt,
 * and how old daemon logs are carried over. Each test puts files into the fixture's directory tree
 * and then asks initForSystemMigration for a status. State passes from one status object to the
 * next through the library directory, so a second call stands for a later start of the daemon. The
 * current build version is remembered statically, so it has to be reset whenever the release
 * record changes.
 */
#include "containers/migration/QRVContainerMigrator.h"
#include "containers/migration/QRVMigrationStatus.h"

#include "platform/foundation/PropertyList.h"
#include "tests/containers/storage/StorageFixture.h"

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using crated::QRVGlobalConfiguration;
using crated::QRVMigrationStatus;
using platform::Dictionary;
using platform::Value;

class QRVMigrationStatusTest : public storagetest::StorageFixture {
protected:
    // A skip in the base SetUp only returns from that function, so it is asked for here before
    // anything relies on the fixture's directories. The reset drops a build version remembered
    // from an earlier test in the same process.
    void SetUp() override {
        StorageFixture::SetUp();
        if (IsSkipped())
            return;
        QRVMigrationStatus::resetCurrentBuildVersionForTesting();
        library = QRVGlobalConfiguration::sharedInstance().libraryDirectory().path();
    }

    // The reset follows the write, so the next question about the build reads the new record. A
    // failed ASSERT leaves only this helper: the test body goes on, with the old version still
    // remembered.
    void setBuild(const std::string& build) {
        Dictionary version{{"BuildVersion", build}, {"ReleaseType", "Internal"}};
        ASSERT_TRUE(platform::writePropertyListFile(
                        at("/System/Library/CoreServices/ReleaseRecord.plist"), Value(version),
                        platform::PropertyListFormat::Xml)
                        .ok());
        QRVMigrationStatus::resetCurrentBuildVersionForTesting();
    }

    std::string library;
};

// Three statuses stand for three starts. The first finds no recorded build and reports an upgrade,
// the second finds the build that the first wrote, and the third compares that same record with
// b200.
TEST_F(QRVMigrationStatusTest, AnErasedDeviceIsAnUpgradeOnceThenNotUntilTheBuildChanges) {
    auto first = QRVMigrationStatus::initForSystemMigration();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isBuildUpgrade());
    // Without this write the second status would again find no recorded build and report an
    // upgrade.
    first->writeCurrentBuildInfoToDisk();

    auto second = QRVMigrationStatus::initForSystemMigration();
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->isBuildUpgrade());
    EXPECT_EQ(second->migrationInfo().size(), 1u) << "only LastBuildInfo";

    setBuild("b200");
    auto third = QRVMigrationStatus::initForSystemMigration();
    ASSERT_TRUE(third);
    EXPECT_TRUE(third->isBuildUpgrade());
}

TEST_F(QRVMigrationStatusTest, CompletionsAreRecordedWithTheBuild) {
    setBuild("b300");
    auto status = QRVMigrationStatus::initForSystemMigration();
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->hasMigrationOccurredForType("ACLMigration"));
    // No separate write follows, so the new status below finds the entry only if this call stores
    // it itself.
    status->setMigrationCompleteForType("ACLMigration");

    auto reread = QRVMigrationStatus::initForSystemMigration();
    ASSERT_TRUE(reread);
    ASSERT_TRUE(reread->hasMigrationOccurredForType("ACLMigration"));
    const Dictionary& entry = reread->migrationInfo().at("ACLMigration").asDictionary();
    EXPECT_EQ(entry.at("QRVMigrationVersionNumber").asString(), "b300");
    EXPECT_TRUE(entry.at("QRVMigrationTime").isString());
}

TEST_F(QRVMigrationStatusTest, LegacyMarkerFilesAreFoldedInAndRemoved) {
    const std::pair<const char*, const char*> markers[] = {
        {"qrv_bundle_migration_complete.plist", "BundleMigration"},
        {"qrv_group_id_migration_complete.plist", "GroupIdMigration"},
    };
    // Each marker carries its own migration type under "from", so the loop below can tell that the
    // contents were taken over and not just the fact that a file existed.
    for (const auto& [file, type] : markers)
        ASSERT_TRUE(platform::writePropertyListFile(library + "/" + file,
                                                    Value(Dictionary{{"from", std::string(type)}}),
                                                    platform::PropertyListFormat::Binary)
                        .ok());

    auto status = QRVMigrationStatus::initForSystemMigration();
    ASSERT_TRUE(status);
    for (const auto& [file, type] : markers) {
        SCOPED_TRACE(type);
        EXPECT_FALSE(fs::exists(library + "/" + file));
        ASSERT_TRUE(status->hasMigrationOccurredForType(type));
        EXPECT_EQ(status->migrationInfo().at(type).asDictionary().at("from").asString(), type);
    }
    // Folding in the two markers must not mark a migration that had none.
    EXPECT_FALSE(status->hasMigrationOccurredForType("ACLMigration"));
    EXPECT_TRUE(fs::exists(library + "/qrv_migration_status.plist"));
}

// A torn record starts again empty and is written back whole; an unreadable one gives no status.
TEST_F(QRVMigrationStatusTest, ADamagedStatusFileIsRebuiltAndAnUnreadableOneGivesNoStatus) {
    const std::string file = library + "/qrv_migration_status.plist";
    // The text opens like a binary property list but has no valid body, so parsing fails although
    // the file itself can be read.
    std::ofstream(file) << "bplist00 torn";
    auto status = QRVMigrationStatus::initForSystemMigration();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->isBuildUpgrade());
    auto rebuilt = platform::readPropertyListFile(file);
    ASSERT_TRUE(rebuilt);
    EXPECT_TRUE(rebuilt->isDictionary());

    fs::remove(file);
    // A directory under the file's name exists but cannot be read as a file, which differs from
    // both a missing and a damaged record.
    fs::create_directory(file);
    EXPECT_FALSE(QRVMigrationStatus::initForSystemMigration());
}

// The daemon's old log directory of user 501 moves into the new one, by rotation number.
TEST_F(QRVMigrationStatusTest, OldLogsMoveByTheirRotationNumberUpToTheKeptCount) {
    const std::string oldLogs = at("/private/var/mobile/Library/Logs/Hullkeeper");
    fs::create_directories(oldLogs);
    // Each old log holds its own name, so the contents of a moved file tell which one it was.
    for (const char* name : {"crated.log", "crated.1", "crated.2"})
        std::ofstream(oldLogs + "/" + name) << name;
    const std::string newLogs = QRVGlobalConfiguration::sharedInstance().logDirectory().path();
    // A crated.1 already in the new directory could be mistaken for the moved one, so it goes
    // first.
    fs::remove(newLogs + "/crated.1");

    auto status = QRVMigrationStatus::initForSystemMigration();
    ASSERT_TRUE(status);
    ASSERT_TRUE(
        crated::QRVContainerMigrator::sharedInstance().performSynchronousBuildUpgradeMigration(
            *status, nullptr));

    // If the file is missing, the extraction fails and contents stays empty, which the comparison
    // then reports.
    std::ifstream moved(newLogs + "/crated.1");
    std::string contents;
    moved >> contents;
    // Old numbers go up by one: crated.log counts as 0 and lands as crated.1, while the old
    // crated.1 would become crated.2, beyond the one rotated file kept.
    EXPECT_EQ(contents, "crated.log") << "extension 0 becomes 1";
    EXPECT_FALSE(fs::exists(newLogs + "/crated.2")) << "only one rotated file is kept";
    EXPECT_FALSE(fs::exists(oldLogs));
}

} // namespace
