#include "containers/codesigning/QRVCodeSigningEntry.h"
#include "containers/codesigning/QRVCodeSigningMapping.h"
#include "containers/codesigning/QRVSQLiteDB.h"
#include "containers/front/QRVClientConnection.h"
#include "containers/migration/QRVMigrationStatus.h"
#include "containers/operations/QRVContainerInfo.h"

#include "platform/foundation/PropertyList.h"
#include "tests/containers/QRVLogCapture.h"
#include "tests/containers/storage/StorageFixture.h"

#include <filesystem>
#include <sqlite3.h>

namespace {

namespace fs = std::filesystem;
using crated::QRVClientConnection;
using crated::QRVCodeSigningMapping;
using crated::QRVGlobalConfiguration;
using crated::QRVSQLiteDB;
using platform::Array;
using platform::Dictionary;
using platform::Value;

// The code-signing stores that came before the database, moved into it. Identifiers named
// "bad..." cannot be written: the database refuses them.
class QRVCodeSigningMigrationsTest : public storagetest::StorageFixture {
protected:
    void SetUp() override {
        StorageFixture::SetUp();
        if (IsSkipped())
            return;
        library = QRVGlobalConfiguration::sharedInstance().libraryDirectory();
        auto db = QRVSQLiteDB::initWithParentDirectoryURL(library);
        ASSERT_TRUE(db);
        ASSERT_EQ(sqlite3_exec(db->connectionForTesting(),
                               "CREATE TRIGGER refuse_bad BEFORE INSERT ON code_signing_info WHEN "
                               "NEW.code_signing_id_text LIKE 'bad%' BEGIN SELECT RAISE(ABORT, "
                               "'refused'); END",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }

    std::string file(const char* name) const { return library.path() + "/" + name; }

    void writePlist(const char* name, const Dictionary& contents) {
        ASSERT_TRUE(platform::writePropertyListFile(file(name), Value(contents),
                                                    platform::PropertyListFormat::Binary)
                        .ok());
    }

    static Dictionary serializedEntry(const std::string& team) {
        return Dictionary{{"CodeSigningInfo", Dictionary{{"TeamIdentifier", team}}},
                          {"DataContainerClass", uint64_t(2)}};
    }

    std::shared_ptr<crated::QRVCodeSigningEntry> stored(QRVCodeSigningMapping& mapping,
                                                        const std::string& identifier) {
        return mapping.databaseForTesting()->codeSigningEntryWithIdentifier(identifier, nullptr);
    }

    // A container of the class holding `value` under `key` in its metadata info.
    std::shared_ptr<crated::QRVMetadata> containerWithInfo(uint32_t user, uint64_t containerClass,
                                                           const std::string& identifier,
                                                           const char* key, const Value& value) {
        auto& connection = *QRVClientConnection::sharedClientConnection();
        uint64_t code = 1;
        auto record = connection.createOrLookupContainerForUser(user, Value(identifier), true,
                                                                containerClass, false, true, &code);
        EXPECT_EQ(code, 1u) << identifier;
        if (!record)
            return nullptr;
        crated::QRVContainerInfo::setInfoValue(connection, value, Value(key), user,
                                               Value(record->uuid()), identifier, containerClass,
                                               true, &code);
        EXPECT_EQ(code, 1u) << identifier;
        return record;
    }

    static bool infoHas(const std::shared_ptr<crated::QRVMetadata>& record, const char* key) {
        auto metadata = crated::QRVMetadata::readAndValidateMetadataAtUrl(record->url(),
                                                                          record->uid(), false,
                                                                          nullptr);
        return metadata && metadata->info() && metadata->info()->count(key);
    }

    platform::fs::FileURL library;
};

constexpr const char* kGroupIdsKey = "com.velbin.Berthkit.GroupContainerIDs";
constexpr const char* kCachedInfoKey = "com.velbin.Berthkit.CachedCodeSigningInfo";

TEST_F(QRVCodeSigningMigrationsTest, GroupIdsMoveFromDataContainersUnlessTheWriteFails) {
    const Value groups(Array{Value("group.shared")});
    auto fresh = containerWithInfo(501, 2, "com.example.fresh", kGroupIdsKey, groups);
    auto known = containerWithInfo(501, 4, "com.example.known", kGroupIdsKey, groups);
    auto refused = containerWithInfo(501, 6, "bad.vpn", kGroupIdsKey, groups);
    ASSERT_TRUE(fresh && known && refused);
    QRVCodeSigningMapping::resetSharedInstanceForTesting();
    auto& mapping = QRVCodeSigningMapping::sharedInstance();
    crated::QRVCodeSigningEntry mine(Dictionary{{"TeamIdentifier", "mine"}}, 4);
    ASSERT_TRUE(mapping.databaseForTesting()->addCodeSigningEntry(&mine, "com.example.known",
                                                                  nullptr));

    mapping.performAllCodeSigningMigrationAndReconciliation();

    auto made = stored(mapping, "com.example.fresh");
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->isInvalid());
    EXPECT_EQ(made->dataContainerClass(), 2u);
    EXPECT_FALSE(infoHas(fresh, kGroupIdsKey));
    EXPECT_FALSE(infoHas(known, kGroupIdsKey));
    EXPECT_EQ(stored(mapping, "com.example.known")->codeSigningInfoDictionary()->count(
                  "TeamIdentifier"),
              1u);
    EXPECT_TRUE(infoHas(refused, kGroupIdsKey)) << "kept until the database holds it";
    auto status = crated::QRVMigrationStatus::initForSystemMigration();
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->hasMigrationOccurredForType("GroupIdMigration")) << "runs again";
}

TEST_F(QRVCodeSigningMigrationsTest, CachedInfoOfAPluginBundleGivesItsDataClass) {
    Dictionary cached{{"Entitlements", Dictionary{{"com.example.flag", true}}}};
    auto plugin = containerWithInfo(33, 3, "com.example.plugin", kCachedInfoKey, Value(cached));
    ASSERT_TRUE(plugin);
    QRVCodeSigningMapping::resetSharedInstanceForTesting();
    auto& mapping = QRVCodeSigningMapping::sharedInstance();

    mapping.performAllCodeSigningMigrationAndReconciliation();

    auto entry = stored(mapping, "com.example.plugin");
    ASSERT_TRUE(entry && entry->codeSigningInfoDictionary());
    EXPECT_EQ(entry->dataContainerClass(), 4u);
    EXPECT_EQ(entry->codeSigningInfoDictionary()->count("com.velbin.Hullkeeper.Entitlements"), 1u);
    EXPECT_FALSE(infoHas(plugin, kCachedInfoKey));
}

TEST_F(QRVCodeSigningMigrationsTest, MappingFileKeepsOnlyTheEntriesThatCouldNotBeWritten) {
    cratedtest::QRVLogCapture log;
    writePlist("qrv_code_signing_info.plist",
               {{"com.example.good", serializedEntry("T1")}, {"bad.one", serializedEntry("T2")}});

    QRVCodeSigningMapping mapping(library);

    EXPECT_TRUE(stored(mapping, "com.example.good"));
    EXPECT_TRUE(log.contains("Successfully migrated 1 entries, failed to migrate 1"));
    auto left = platform::readPropertyListFile(file("qrv_code_signing_info.plist"));
    ASSERT_TRUE(left.ok()) << "the failed entry's source is kept";
    EXPECT_EQ(left->asDictionary().size(), 1u);
    EXPECT_EQ(left->asDictionary().count("bad.one"), 1u);
}

TEST_F(QRVCodeSigningMigrationsTest, MappingFileWhoseEveryEntryFailsStays) {
    writePlist("qrv_code_signing_info.plist", {{"bad.one", serializedEntry("T2")}});
    auto before = platform::readFile(file("qrv_code_signing_info.plist"));
    ASSERT_TRUE(before.ok());

    QRVCodeSigningMapping mapping(library);

    auto after = platform::readFile(file("qrv_code_signing_info.plist"));
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(*after, *before);
}

TEST_F(QRVCodeSigningMigrationsTest, EntitlementsFileEntriesTakeTheirTablesFlags) {
    Dictionary entitlements{{"com.velbin.security.application-groups", Array{Value("group.a")}}};
    writePlist("qrv_entitlements.plist",
               {{"com.example.byCaller", entitlements},
                {"com.example.plain", entitlements},
                {"com.example.parent", entitlements},
                {"com.velbin.Hullkeeper.EntitlementsRegisteredByCaller",
                 Dictionary{{"com.example.byCaller", true}}},
                {"com.velbin.Hullkeeper.PlaceholderEntitlements",
                 Dictionary{{"com.example.plain", true}}},
                {"com.velbin.Hullkeeper.ChildPluginBundleIDs",
                 Dictionary{{"com.example.parent", Array{Value("com.example.parent.child")}}}}});
    QRVCodeSigningMapping mapping(library);

    mapping.performAllCodeSigningMigrationAndReconciliation();

    auto byCaller = stored(mapping, "com.example.byCaller");
    auto plain = stored(mapping, "com.example.plain");
    auto parent = stored(mapping, "com.example.parent");
    ASSERT_TRUE(byCaller && plain && parent);
    EXPECT_TRUE(byCaller->isRegisteredByCaller());
    EXPECT_FALSE(byCaller->isInvalid());
    EXPECT_TRUE(plain->isInvalid()) << "no registered-by-caller value";
    EXPECT_TRUE(plain->isPlaceholder());
    EXPECT_TRUE(parent->childBundleIdentifiers().has_value());
    EXPECT_FALSE(fs::exists(file("qrv_entitlements.plist")));
}

// A look-up that fails says nothing about what the database holds: every source stays and no
// migration is recorded, like a failed write.
TEST_F(QRVCodeSigningMigrationsTest, ALookupErrorKeepsEverySourceAndRecordsNothing) {
    const Value groups(Array{Value("group.shared")});
    Dictionary cached{{"Entitlements", Dictionary{{"com.example.flag", true}}}};
    auto data = containerWithInfo(501, 2, "com.example.data", kGroupIdsKey, groups);
    auto bundle = containerWithInfo(33, 1, "com.example.bundle", kCachedInfoKey, Value(cached));
    ASSERT_TRUE(data && bundle);
    writePlist("qrv_entitlements.plist", {{"com.example.legacy", Dictionary{}}});
    QRVCodeSigningMapping::resetSharedInstanceForTesting();
    auto& mapping = QRVCodeSigningMapping::sharedInstance();
    ASSERT_EQ(sqlite3_exec(mapping.databaseForTesting()->connectionForTesting(),
                           "ALTER TABLE code_signing_data RENAME TO unreachable", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    cratedtest::QRVLogCapture log;

    mapping.performAllCodeSigningMigrationAndReconciliation();

    EXPECT_TRUE(log.contains("Error retrieving entry from DB with identifier"));
    EXPECT_TRUE(infoHas(data, kGroupIdsKey));
    EXPECT_TRUE(infoHas(bundle, kCachedInfoKey));
    EXPECT_TRUE(fs::exists(file("qrv_entitlements.plist")));
    auto status = crated::QRVMigrationStatus::initForSystemMigration();
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->hasMigrationOccurredForType("GroupIdMigration"));
    EXPECT_FALSE(status->hasMigrationOccurredForType("CodeSigningMigration"));
}

TEST_F(QRVCodeSigningMigrationsTest, EntitlementsFileStaysWhenAWriteFailed) {
    writePlist("qrv_entitlements.plist",
               {{"com.example.fine", Dictionary{}}, {"bad.entry", Dictionary{}}});
    QRVCodeSigningMapping mapping(library);

    mapping.performAllCodeSigningMigrationAndReconciliation();

    EXPECT_TRUE(stored(mapping, "com.example.fine"));
    EXPECT_TRUE(fs::exists(file("qrv_entitlements.plist")));
}

TEST_F(QRVCodeSigningMigrationsTest, AValidStoredEntryIsKeptOverTheEntitlementsFile) {
    QRVCodeSigningMapping mapping(library);
    crated::QRVCodeSigningEntry mine(Dictionary{{"TeamIdentifier", "mine"}}, 2);
    ASSERT_TRUE(mapping.databaseForTesting()->addCodeSigningEntry(&mine, "com.example.kept",
                                                                  nullptr));
    writePlist("qrv_entitlements.plist", {{"com.example.kept", Dictionary{{"x", true}}}});

    mapping.performAllCodeSigningMigrationAndReconciliation();

    auto kept = stored(mapping, "com.example.kept");
    ASSERT_TRUE(kept && kept->codeSigningInfoDictionary());
    EXPECT_EQ(kept->codeSigningInfoDictionary()->count("TeamIdentifier"), 1u);
}

} // namespace
