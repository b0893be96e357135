#include "containers/operations/QRVContainerInfo.h"

#include "containers/front/QRVLocks.h"
#include "tests/containers/operations/OperationsFixture.h"

namespace {

namespace fs = std::filesystem;
using crated::QRVContainerInfo;
using platform::Value;

class QRVContainerInfoTest : public operationstest::OperationsFixture {
protected:
    void SetUp() override {
        OperationsFixture::SetUp();
        if (IsSkipped())
            return;
        app = make("com.example.app");
        ASSERT_TRUE(app);
    }

    uint64_t set(const Value& value, const Value& key, bool useLocking = true) {
        uint64_t code = 1;
        QRVContainerInfo::setInfoValue(*daemon, value, key, 501, Value(app->uuid()),
                                       "com.example.app", 2, useLocking, &code);
        return code;
    }
    std::optional<Value> get(const Value& key, uint64_t* code) {
        return QRVContainerInfo::infoValueForKey(*daemon, key, 501, Value(app->uuid()),
                                                 "com.example.app", 2, true, code);
    }
    Value storedInfo() {
        auto file =
            platform::readPropertyListFile(app->url().path() + "/" + crated::kQRVMetadataFileName);
        EXPECT_TRUE(file.ok());
        auto it = file->asDictionary().find(crated::kQRVMetadataInfoKey);
        return it == file->asDictionary().end() ? Value() : it->second;
    }

    Record app;
};

TEST_F(QRVContainerInfoTest, ValuesAreKeptInTheMetadataFileAndSurviveARestart) {
    ASSERT_EQ(set(Value(uint64_t(42)), Value("Size")), 1u);
    ASSERT_EQ(set(Value("blue"), Value("Colour"), false), 1u);
    EXPECT_EQ(storedInfo().asDictionary().at("Size").asUInt(), 42u);

    restart();
    uint64_t code = 1;
    auto size = get(Value("Size"), &code);
    ASSERT_TRUE(size) << code;
    EXPECT_EQ(size->asUInt(), 42u);

    // No value removes the key, on disk too.
    ASSERT_EQ(set(Value(), Value("Size")), 1u);
    EXPECT_FALSE(get(Value("Size"), &code));
    EXPECT_EQ(code, 24u);
    EXPECT_EQ(storedInfo().asDictionary().count("Size"), 0u);
    EXPECT_EQ(storedInfo().asDictionary().at("Colour").asString(), "blue");
}

TEST_F(QRVContainerInfoTest, RequestsThatNameNothingValidChangeNothing) {
    struct Case {
        const char* name;
        Value uuid;
        uint64_t containerClass;
        Value key;
        std::string identifier;
        uint64_t expected;
    };
    const Value uuid(app->uuid());
    const Case cases[] = {
        {"uuid as a string", Value(app->uuid().string()), 2, Value("K"), "com.example.app", 11},
        {"class 0", uuid, 0, Value("K"), "com.example.app", 11},
        {"class 14", uuid, 14, Value("K"), "com.example.app", 11},
        {"class with an upper half", uuid, (uint64_t(1) << 32) | 2, Value("K"), "com.example.app",
         11},
        {"key not a string", uuid, 2, Value(int64_t(7)), "com.example.app", 38},
        {"no key", uuid, 2, Value(), "com.example.app", 38},
        {"other identifier", uuid, 2, Value("K"), "com.example.other", 21},
        {"other uuid", Value(platform::Uuid::random()), 2, Value("K"), "com.example.app", 21},
        {"other class", uuid, 4, Value("K"), "com.example.app", 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t code = 1;
        QRVContainerInfo::setInfoValue(*daemon, Value("v"), c.key, 501, c.uuid, c.identifier,
                                       c.containerClass, true, &code);
        EXPECT_EQ(code, c.expected);
        code = 1;
        EXPECT_FALSE(QRVContainerInfo::infoValueForKey(*daemon, c.key, 501, c.uuid, c.identifier,
                                                       c.containerClass, true, &code));
        EXPECT_EQ(code, c.expected);
    }
    EXPECT_TRUE(storedInfo().isNull());
    EXPECT_EQ(crated::QRVLocksCopyState().recordCount, 0u) << "every lock released";
}

TEST_F(QRVContainerInfoTest, MetadataRecordIsTheCachedContainer) {
    uint64_t code = 1;
    auto record = QRVContainerInfo::metadataForUser(*daemon, 501, Value(app->uuid()),
                                                    "com.example.app", 2, &code);
    ASSERT_TRUE(record) << code;
    EXPECT_EQ(record->url(), app->url());
    EXPECT_FALSE(record->transient());

    EXPECT_FALSE(QRVContainerInfo::metadataForUser(*daemon, 501, Value(platform::Uuid::random()),
                                                   "com.example.app", 2, &code));
    EXPECT_EQ(code, 21u);
}

TEST_F(QRVContainerInfoTest, RecreateMakesMissingSubdirectoriesAgain) {
    fs::remove_all(app->url().path() + "/Documents");
    fs::remove_all(app->url().path() + "/Library");
    writeFile(app->url().path() + "/tmp/kept", "x");
    uint64_t code = 1;
    QRVContainerInfo::recreateDefaultStructureForUser(*daemon, 501, Value(app->uuid()),
                                                      "com.example.app", 2, &code);
    EXPECT_EQ(code, 1u);
    EXPECT_TRUE(fs::is_directory(app->url().path() + "/Documents"));
    EXPECT_TRUE(fs::is_directory(app->url().path() + "/Library/Caches"));
    EXPECT_EQ(readFile(app->url().path() + "/tmp/kept"), "x");
}

TEST_F(QRVContainerInfoTest, RegenerateMovesOnlyTheDirectoryName) {
    const std::string before = app->url().path();
    const platform::Uuid uuid = app->uuid();
    writeFile(before + "/Documents/note", "kept");
    uint64_t code = 1;
    QRVContainerInfo::regenerateDirectoryUUIDForUser(*daemon, 501, Value(uuid), "com.example.app",
                                                     2, &code);
    ASSERT_EQ(code, 1u);
    auto found = lookUp("com.example.app");
    ASSERT_TRUE(found);
    const std::string after = found->url().path();
    EXPECT_NE(after, before);
    EXPECT_EQ(fs::path(after).parent_path(), fs::path(before).parent_path());
    EXPECT_TRUE(platform::Uuid::parse(fs::path(after).filename().string()));
    EXPECT_FALSE(fs::exists(before));
    EXPECT_EQ(readFile(after + "/Documents/note"), "kept");
    EXPECT_EQ(found->uuid(), uuid);

    restart();
    found = lookUp("com.example.app");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->url().path(), after);
    EXPECT_EQ(found->uuid(), uuid) << "the metadata file is unchanged";
}

TEST_F(QRVContainerInfoTest, RegenerationPassLeavesWellKnownNamesAlone) {
    auto wellKnown = make("com.velbin.geolocd", crated::kQRVContainerClassDataSystem, 499);
    auto diagnostics = make(crated::kQRVDiagnosticsSystemGroupIdentifier,
                            crated::kQRVContainerClassSystemGroup, 499);
    auto plain = make("com.example.daemon", crated::kQRVContainerClassDataSystem, 499);
    ASSERT_TRUE(wellKnown && diagnostics && plain);
    const std::string wellKnownPath = wellKnown->url().path();
    const std::string diagnosticsPath = diagnostics->url().path();
    const std::string plainPath = plain->url().path();

    // Asked directly, a well-known name is no UUID and stays.
    uint64_t code = 1;
    QRVContainerInfo::regenerateDirectoryUUIDForUser(*daemon, 499, Value(wellKnown->uuid()),
                                                     "com.velbin.geolocd", 12, &code);
    EXPECT_EQ(code, 11u);

    QRVContainerInfo::_regenerateAllSystemContainerPaths(*daemon);
    EXPECT_TRUE(fs::is_directory(wellKnownPath));
    EXPECT_TRUE(fs::is_directory(diagnosticsPath));
    EXPECT_FALSE(fs::exists(plainPath));
    auto moved = lookUp("com.example.daemon", crated::kQRVContainerClassDataSystem, 499);
    ASSERT_TRUE(moved);
    EXPECT_NE(moved->url().path(), plainPath);
    EXPECT_TRUE(fs::is_directory(moved->url().path()));
}

} // namespace
