#include "containers/codesigning/QRVCodeSigningMapping.h"

#include "containers/codesigning/QRVCodeSigningEntry.h"
#include "containers/codesigning/QRVSQLiteDB.h"
#include "containers/front/QRVError.h"
#include "platform/foundation/PropertyList.h"
#include "tests/containers/QRVLogCapture.h"
#include "tests/containers/storage/StorageFixture.h"

#include <filesystem>
#include <fstream>

using namespace crated;
using platform::Array;
using platform::Dictionary;
using platform::Value;
namespace fs = std::filesystem;

namespace {

Value infoWith(Dictionary entitlements) {
    return Value(Dictionary{{kQRVCodeSigningEntitlementsKey, Value(std::move(entitlements))},
                            {"Signer", Value("platform")}});
}

Value optionsWith(Dictionary options) {
    return Value(std::move(options));
}

std::vector<std::string> stringsOf(const std::optional<Value>& list) {
    std::vector<std::string> strings;
    if (list)
        for (const Value& v : list->asArray())
            strings.push_back(v.asString());
    std::sort(strings.begin(), strings.end());
    return strings;
}

// The shared mapping under a fresh device root.
class QRVCodeSigningMappingTest : public storagetest::StorageFixture {
protected:
    void SetUp() override {
        StorageFixture::SetUp();
        if (IsSkipped())
            return;
        QRVCodeSigningMapping::resetSharedInstanceForTesting();
        ASSERT_TRUE(mapping().hasDatabase());
    }

    static QRVCodeSigningMapping& mapping() { return QRVCodeSigningMapping::sharedInstance(); }
    static QRVSQLiteDB& db() { return *mapping().databaseForTesting(); }

    static uint64_t registerInfo(const std::string& identifier, const Value& info,
                                 const Value& options = Value()) {
        return mapping().processCodeSigningInfo(info, Value(identifier), options);
    }

    static std::shared_ptr<QRVCodeSigningEntry> stored(const std::string& identifier) {
        return db().codeSigningEntryWithIdentifier(identifier, nullptr);
    }

    // A container directory with its metadata, as a create leaves it.
    FileURL makeContainer(uint32_t userId, uint64_t containerClass, const std::string& identifier,
                          std::optional<Dictionary> info, std::string name = {}) {
        FileURL root = QRVGlobalConfiguration::sharedInstance().containerDirectoryURLForUser(
            userId, containerClass, false);
        if (name.empty())
            name = platform::Uuid::random().string();
        FileURL url = root.URLByAppendingPathComponent(name, true);
        fs::create_directories(url.path());
        QRVMetadata record(userId, platform::Uuid::random(), containerClass, identifier,
                           std::move(info), url, std::nullopt);
        EXPECT_TRUE(platform::writePropertyListFile(url.path() + "/" + kQRVMetadataFileName,
                                                    record.metadataDictionary(),
                                                    platform::PropertyListFormat::Binary));
        return url;
    }
};

} // namespace

TEST_F(QRVCodeSigningMappingTest, RegisteringStoresTheEntryWithItsOptions) {
    const Value info = infoWith({{"a", Value(true)}});
    ASSERT_EQ(registerInfo("com.example.app", info), 1u); // kQRVErrorCodeSuccess
    auto entry = stored("com.example.app");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->codeSigningInfo(), info);
    EXPECT_EQ(entry->dataContainerClass(), 0u);
    EXPECT_FALSE(entry->isInvalid() || entry->isPlaceholder() || entry->isRegisteredByCaller());

    ASSERT_EQ(registerInfo("com.example.app", info,
                           optionsWith({{kQRVOptionDataContainerClass, Value(uint64_t(2))},
                                        {kQRVOptionPlaceholderEntitlements, Value(true)}})),
              kQRVErrorCodeSuccess);
    EXPECT_EQ(mapping().dataContainerTypeForIdentifier("com.example.app"), 2u);
    EXPECT_TRUE(stored("com.example.app")->isPlaceholder());
}

TEST_F(QRVCodeSigningMappingTest, RegisteringTheSameInfoTwiceWritesOnce) {
    cratedtest::QRVLogCapture log(kQRVLogLevelDebug);
    ASSERT_TRUE(log.ready());
    const Value info = infoWith({{"a", Value(true)}});
    ASSERT_EQ(registerInfo("com.example.app", info), 1u); // kQRVErrorCodeSuccess
    ASSERT_EQ(registerInfo("com.example.app", info), 1u); // kQRVErrorCodeSuccess
    const std::string text = log.text();
    const std::string line = "Set Code Signing Mapping for ID: com.example.app";
    const size_t first = text.find(line);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(line, first + 1), std::string::npos) << text;
}

TEST_F(QRVCodeSigningMappingTest, APluginJoinsItsParentOnce) {
    ASSERT_EQ(registerInfo("com.example.app", infoWith({})), 1u); // kQRVErrorCodeSuccess
    const Value options = optionsWith({{kQRVOptionParentBundleID, Value("com.example.app")}});
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(registerInfo("com.example.app.plugin", infoWith({{"p", Value(1)}}), options),
                  kQRVErrorCodeSuccess);
        EXPECT_EQ(stored("com.example.app")->childBundleIdentifiers(),
                  Value(Array{Value("com.example.app.plugin")}));
    }
    // The parent's unchanged info is written again (its stored children differ) and keeps them.
    ASSERT_EQ(registerInfo("com.example.app", infoWith({})), 1u); // kQRVErrorCodeSuccess
    EXPECT_EQ(stored("com.example.app")->childBundleIdentifiers(),
              Value(Array{Value("com.example.app.plugin")}));

    // A parent with no entry of its own gets no row.
    ASSERT_EQ(registerInfo("com.example.orphan.plugin", infoWith({}),
                           optionsWith({{kQRVOptionParentBundleID, Value("com.example.nobody")}})),
              kQRVErrorCodeSuccess);
    EXPECT_TRUE(stored("com.example.orphan.plugin"));
    EXPECT_FALSE(stored("com.example.nobody"));
}

TEST_F(QRVCodeSigningMappingTest, BadRegistrations) {
    struct Case {
        const char* name;
        Value info;
        Value identifier;
        uint64_t expected;
    };
    const Case cases[] = {
        {"no identifier", infoWith({}), Value(), 18},
        {"identifier not a string", infoWith({}), Value(5), 18},
        {"info not a dictionary", Value("text"), Value("com.example.app"),
         kQRVErrorInvalidArguments},
        {"no info for an unknown identifier", Value(), Value("com.example.app"),
         kQRVErrorCodeSuccess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mapping().processCodeSigningInfo(c.info, c.identifier, Value()), c.expected);
        EXPECT_FALSE(stored("com.example.app"));
    }
}

TEST_F(QRVCodeSigningMappingTest, RegisteringNoInfoDeletesTheEntry) {
    ASSERT_EQ(registerInfo("com.example.app",
                           infoWith({{kQRVApplicationGroupsEntitlement, Value("group.a")}})),
              kQRVErrorCodeSuccess);
    ASSERT_EQ(registerInfo("com.example.app", Value()), 1u); // kQRVErrorCodeSuccess
    EXPECT_FALSE(stored("com.example.app"));
    EXPECT_FALSE(mapping().codeSigningInfoExistForIdentifier("com.example.app"));
}

TEST_F(QRVCodeSigningMappingTest, ExternalReadsHidePlaceholderAndInvalidEntries) {
    const Value info = infoWith({});
    ASSERT_EQ(registerInfo("com.example.placeholder", info,
                           optionsWith({{kQRVOptionPlaceholderEntitlements, Value(true)}})),
              kQRVErrorCodeSuccess);
    ASSERT_EQ(registerInfo("com.example.invalid", info), 1u); // kQRVErrorCodeSuccess
    ASSERT_TRUE(mapping().invalidateCodeSigningInfoForIdentifierAndItsChildren(
        "com.example.invalid", nullptr));
    ASSERT_EQ(registerInfo("com.example.plain", info), 1u); // kQRVErrorCodeSuccess

    for (const char* hidden : {"com.example.placeholder", "com.example.invalid"}) {
        SCOPED_TRACE(hidden);
        EXPECT_FALSE(mapping().getCodeSigningInfoForIdentifier(Value(hidden)));
        EXPECT_TRUE(mapping().codeSigningInfoExistForIdentifier(hidden));
    }
    EXPECT_EQ(mapping().getCodeSigningInfoForIdentifier(Value("com.example.plain")), info);
    EXPECT_FALSE(mapping().getCodeSigningInfoForIdentifier(Value("com.example.unknown")));
    EXPECT_FALSE(mapping().getCodeSigningInfoForIdentifier(Value(7)));
}

TEST_F(QRVCodeSigningMappingTest, EntitlementAndGroupQuestionsAreAnsweredFromTheDatabase) {
    ASSERT_EQ(
        registerInfo("com.example.app",
                     infoWith({{kQRVSystemContainerEntitlement, Value(true)},
                               {kQRVApplicationGroupsEntitlement,
                                Value(Array{Value("group.b"), Value("group.a"), Value("group.b")})},
                               {kQRVSystemGroupsEntitlement,
                                Value(Array{Value("systemgroup.one"), Value("other.two"),
                                            Value("systemgroup.three")})}})),
        kQRVErrorCodeSuccess);
    EXPECT_TRUE(mapping().identifierHasSystemContainer("com.example.app"));
    EXPECT_EQ(stringsOf(mapping().appGroupIdentifiersForIdentifier("com.example.app")),
              (std::vector<std::string>{"group.a", "group.b"}));
    EXPECT_EQ(stringsOf(mapping().systemGroupIdentifiersForIdentifier("com.example.app")),
              (std::vector<std::string>{"systemgroup.one", "systemgroup.three"}));
    EXPECT_FALSE(mapping().identifierHasSystemContainer("com.example.unknown"));
    EXPECT_FALSE(mapping().appGroupIdentifiersForIdentifier("com.example.unknown"));
}

TEST_F(QRVCodeSigningMappingTest, GroupEntitlementForms) {
    struct Case {
        const char* name;
        Value groups;
        std::optional<std::vector<std::string>> expected;
    };
    const Case cases[] = {
        {"one string", Value("group.a"), std::vector<std::string>{"group.a"}},
        {"array of strings", Value(Array{Value("group.a"), Value("group.a")}),
         std::vector<std::string>{"group.a"}},
        {"array with a number", Value(Array{Value("group.a"), Value(3)}), std::nullopt},
        {"a number", Value(3), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Dictionary entitlements{{kQRVApplicationGroupsEntitlement, c.groups}};
        auto groups = _copyApplicationGroupEntitlementForIdentifier(
            "com.example.app", &entitlements, kQRVApplicationGroupsEntitlement);
        ASSERT_EQ(groups.has_value(), c.expected.has_value());
        if (groups) {
            EXPECT_EQ(stringsOf(groups), *c.expected);
        }
    }
}

TEST_F(QRVCodeSigningMappingTest, GroupListsOfEveryIdentifierUseTheFallbackKey) {
    ASSERT_EQ(registerInfo("com.example.a",
                           infoWith({{kQRVSystemGroupsEntitlement, Value("x.unprefixed")}})),
              kQRVErrorCodeSuccess);
    ASSERT_EQ(registerInfo("com.example.b", infoWith({{kQRVSystemGroupsEntitlement, Value(Array{})},
                                                      {kQRVSystemGroupContainersEntitlement,
                                                       Value("systemgroup.b")}})),
              kQRVErrorCodeSuccess);
    ASSERT_EQ(registerInfo("com.example.c", infoWith({})), 1u); // kQRVErrorCodeSuccess

    std::map<std::string, std::optional<std::vector<std::string>>> seen;
    mapping().iterateGroupIdsWithKey(
        kQRVSystemGroupsEntitlement, std::string(kQRVSystemGroupContainersEntitlement),
        [&](const std::string& identifier, const Value* groups) {
            seen[identifier] = groups ? std::optional(stringsOf(*groups)) : std::nullopt;
        });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen["com.example.a"], std::vector<std::string>{"x.unprefixed"})
        << "not filtered here";
    EXPECT_EQ(seen["com.example.b"], std::vector<std::string>{"systemgroup.b"});
    EXPECT_FALSE(seen["com.example.c"]);
}

TEST_F(QRVCodeSigningMappingTest, CallerRegisteredEntitlements) {
    const Dictionary entitlements{{kQRVApplicationGroupsEntitlement, Value("group.mine")}};
    EXPECT_FALSE(mapping().identifierHasCallerRegisteredEntitlements("com.example.client"));
    ASSERT_EQ(mapping().processCallerRegisteredEntitlements(entitlements, "com.example.client"),
              kQRVErrorCodeSuccess);
    EXPECT_TRUE(mapping().identifierHasCallerRegisteredEntitlements("com.example.client"));
    EXPECT_EQ(stringsOf(mapping().appGroupIdentifiersForIdentifier("com.example.client")),
              std::vector<std::string>{"group.mine"});

    // An installer registration replaces the caller's own.
    ASSERT_EQ(registerInfo("com.example.client", infoWith({})), 1u); // kQRVErrorCodeSuccess
    EXPECT_FALSE(mapping().identifierHasCallerRegisteredEntitlements("com.example.client"));
}

TEST_F(QRVCodeSigningMappingTest, TheSweepInvalidatesEntriesWithoutABundleContainer) {
    makeContainer(kQRVInstallerUserId, kQRVContainerClassBundleAddonKitPlugin,
                  "com.example.installed", std::nullopt);
    ASSERT_EQ(registerInfo("com.example.installed", infoWith({})), 1u); // kQRVErrorCodeSuccess
    ASSERT_EQ(registerInfo("com.example.gone", infoWith({})), 1u);      // kQRVErrorCodeSuccess
    ASSERT_EQ(mapping().processCallerRegisteredEntitlements({}, "com.example.client"),
              kQRVErrorCodeSuccess);

    EXPECT_EQ(mapping().invalidateCodeSigningInfoForAppsWithoutBundleContainer(),
              kQRVErrorCodeSuccess);
    EXPECT_FALSE(stored("com.example.installed")->isInvalid());
    EXPECT_TRUE(stored("com.example.gone")->isInvalid());
    EXPECT_FALSE(stored("com.example.client")->isInvalid());

    // A new registration makes it valid again.
    ASSERT_EQ(registerInfo("com.example.gone", infoWith({{"new", Value(1)}})),
              kQRVErrorCodeSuccess);
    EXPECT_FALSE(stored("com.example.gone")->isInvalid());
}

TEST_F(QRVCodeSigningMappingTest, RemovingAnAppTakesItsPlugins) {
    ASSERT_EQ(registerInfo("com.example.app", infoWith({})), 1u); // kQRVErrorCodeSuccess
    for (const char* plugin : {"com.example.app.one", "com.example.app.two"})
        ASSERT_EQ(registerInfo(plugin, infoWith({}),
                               optionsWith({{kQRVOptionParentBundleID, Value("com.example.app")}})),
                  kQRVErrorCodeSuccess);
    ASSERT_EQ(registerInfo("com.example.other", infoWith({})), 1u); // kQRVErrorCodeSuccess

    mapping().removeCodeSigningDictionariesForIdentifierAndItsChildren("com.example.app");
    for (const char* gone : {"com.example.app", "com.example.app.one", "com.example.app.two"}) {
        SCOPED_TRACE(gone);
        EXPECT_FALSE(stored(gone));
    }
    EXPECT_TRUE(stored("com.example.other"));
}

TEST_F(QRVCodeSigningMappingTest, AnUnknownIdentifierIsAnsweredFromItsBundleContainersCache) {
    const Dictionary cached{
        {"Entitlements", Value(Dictionary{{kQRVSystemContainerEntitlement, Value(true)}})},
        {"Signer", Value("old")}};
    makeContainer(kQRVInstallerUserId, kQRVContainerClassBundleApplication, "com.example.old",
                  Dictionary{{"com.velbin.Berthkit.CachedCodeSigningInfo", Value(cached)}});

    EXPECT_TRUE(mapping().identifierHasSystemContainer("com.example.old"));
    auto entry = stored("com.example.old");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->dataContainerClass(), uint64_t(kQRVContainerClassDataApplication));
    const Dictionary* info = entry->codeSigningInfoDictionary();
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->count("Entitlements")) << "the old key stays";
    EXPECT_TRUE(info->count(kQRVCodeSigningEntitlementsKey));
}

TEST_F(QRVCodeSigningMappingTest, DroppingTheSystemContainerEntitlementStagesTheContainer) {
    makeContainer(kQRVSystemContainerUserId, kQRVContainerClassDataSystem, "com.example.daemon",
                  std::nullopt, "com.example.daemon");
    ASSERT_TRUE(QRVContainerCache::sharedInstance().containerForUser(
        kQRVSystemContainerUserId, kQRVContainerClassDataSystem, "com.example.daemon", false,
        nullptr));
    ASSERT_EQ(registerInfo("com.example.daemon",
                           infoWith({{kQRVSystemContainerEntitlement, Value(true)}})),
              kQRVErrorCodeSuccess);
    ASSERT_EQ(registerInfo("com.example.daemon", infoWith({})), 1u); // kQRVErrorCodeSuccess
    EXPECT_FALSE(QRVContainerCache::sharedInstance().containerForUser(
        kQRVSystemContainerUserId, kQRVContainerClassDataSystem, "com.example.daemon", false,
        nullptr));
    EXPECT_FALSE(mapping().identifierHasSystemContainer("com.example.daemon"));
}

// The gate asks the mapping on every request: without a database it must still answer.
TEST_F(QRVCodeSigningMappingTest, WithoutADatabaseTheMappingAnswersWithoutOne) {
    const std::string blocker = dir.file("not-a-directory");
    std::ofstream(blocker) << "x";
    QRVCodeSigningMapping none(FileURL::fileURLWithPath(blocker, true));
    ASSERT_FALSE(none.hasDatabase());

    EXPECT_FALSE(none.codeSigningInfoExistForIdentifier("com.example.app"));
    EXPECT_FALSE(none.identifierHasCallerRegisteredEntitlements("com.example.app"));
    EXPECT_FALSE(none.identifierHasSystemContainer("com.example.app"));
    EXPECT_EQ(none.dataContainerTypeForIdentifier("com.example.app"), 0u);
    EXPECT_FALSE(none.appGroupIdentifiersForIdentifier("com.example.app"));
    EXPECT_FALSE(none.systemGroupIdentifiersForIdentifier("com.example.app"));
    EXPECT_FALSE(none.getCodeSigningInfoForIdentifier(Value("com.example.app")));

    EXPECT_EQ(none.processCallerRegisteredEntitlements({}, "com.example.app"),
              uint64_t(kQRVErrorCodeSigningDatabase));
    EXPECT_EQ(none.processCodeSigningInfo(infoWith({}), Value("com.example.app"), Value()),
              uint64_t(kQRVErrorCodeSigningDatabase));
    EXPECT_EQ(none.invalidateCodeSigningInfoForAppsWithoutBundleContainer(),
              uint64_t(kQRVErrorCodeSigningDatabase));
    platform::Error error;
    EXPECT_FALSE(
        none.invalidateCodeSigningInfoForIdentifierAndItsChildren("com.example.app", &error));
    EXPECT_EQ(error.code(), 66); // kQRVErrorCodeSigningDatabase

    bool called = false;
    none.iterateGroupIdsWithKey(kQRVApplicationGroupsEntitlement, std::nullopt,
                                [&](const std::string&, const Value*) { called = true; });
    EXPECT_FALSE(called);
    none.removeCodeSigningDictionariesForIdentifierAndItsChildren("com.example.app");
    none.performAllCodeSigningMigrationAndReconciliation();
}

// The mapping's queue and database lock are contracts, checked loudly.
using QRVCodeSigningMappingDeathTest = QRVCodeSigningMappingTest;

TEST_F(QRVCodeSigningMappingDeathTest, QueueFormsOffTheQueueAndReentrantReadsAbort) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_EQ(registerInfo("com.example.a", infoWith({})), 1u); // kQRVErrorCodeSuccess
    const auto ignore = [](const std::string&, const Value*) {};
    EXPECT_DEATH(mapping().iterateGroupIdsWithKeyOnQueue(kQRVApplicationGroupsEntitlement,
                                                         std::nullopt, ignore),
                 "expected to run on queue 'com.velbin.Hullkeeper.EntitlementQueue'");
    // A walk's block calling back into the mapping would wait for the lock it holds.
    EXPECT_DEATH(mapping().iterateGroupIdsWithKey(kQRVApplicationGroupsEntitlement, std::nullopt,
                                                  [](const std::string& identifier, const Value*) {
                                                      mapping().codeSigningInfoExistForIdentifier(
                                                          identifier);
                                                  }),
                 "database lock taken twice on one thread");
}
