// The wrapper built for an installed app: bundles written to disk, records kept by the
// registry's store, every wrapper field checked.
#include "appregistry.pb.h"
#include "appregistry/QSTPBApplicationWrapperForRNApplicationProxy.h"
#include "platform/foundation/PropertyList.h"
#include "platform/log/LogSink.h"
#include "platform/log/Logger.h"
#include "platform/workspace/RNKeys.h"
#include "workspace/WSStore.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace appregistry {
namespace {

namespace fs = std::filesystem;
using platform::Array;
using platform::Dictionary;
using platform::Value;
using platform::workspace::RNApplicationProxy;
namespace rec = platform::workspace::record;
using Strings = std::vector<std::string>;

void writePlist(const std::string& path, const Value& value) {
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(platform::writePropertyListFile(path, value, platform::PropertyListFormat::Xml, 0644).ok());
}

Strings listOf(const platform::protobuf::PBRepeatedString& list) {
    return list.value_or(Strings{});
}

// Top-level field numbers of an encoded message, in the order written.
std::vector<uint64_t> fieldNumbers(const platform::Data& bytes) {
    platform::protobuf::PBDataReader reader(bytes);
    std::vector<uint64_t> numbers;
    while (reader.hasMoreData()) {
        const uint64_t key = reader.readVarint();
        numbers.push_back(key >> 3);
        if (!platform::protobuf::PBReaderSkipValueWithTag(reader, key >> 3, uint8_t(key & 7)))
            break;
    }
    return numbers;
}

// Apps under a temporary directory, each recorded in a registry store that stamps its
// sequence number.
class QSTPBApplicationWrapperForRNApplicationProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        store_.load();
        // The dictionary a line shows is a private argument.
        platform::log::Logger::setShowPrivate(true);
        platform::log::setTestSink([this](const platform::log::LogLine& line) {
            if (line.name == "Rosterbook")
                lines_.push_back(line.category + ": " + line.message);
        });
    }
    void TearDown() override {
        platform::log::setTestSink({});
        platform::log::Logger::setShowPrivate(false);
    }

    // A bundle with its Info.plist and an InfoPlist.strings per localization.
    std::string writeBundle(const std::string& name, const Dictionary& info,
                            const std::vector<std::pair<std::string, Dictionary>>& localizations = {}) {
        const std::string path = dir_.path() + "/Applications/" + name + ".app";
        writePlist(path + "/Info.plist", info);
        for (const auto& [localization, strings] : localizations)
            writePlist(path + "/" + localization + ".lproj/InfoPlist.strings", strings);
        return path;
    }

    RNApplicationProxy registered(const std::string& id, Dictionary record) {
        record[rec::bundleIdentifier] = id;
        record[rec::bundleType] = std::string(platform::workspace::RNUserApplicationType);
        EXPECT_TRUE(store_.putApplication(id, std::move(record)));
        return RNApplicationProxy(*store_.application(id));
    }

    RNApplicationProxy registeredAt(const std::string& id, const std::string& bundlePath,
                                    Dictionary extra = {}) {
        extra[rec::bundleURL] = bundlePath;
        return registered(id, std::move(extra));
    }

    testsupport::TempDir dir_{"app-wrapper"};
    workspaced::WSStore store_{dir_.path() + "/Registry.plist"};
    Strings lines_;
};

TEST_F(QSTPBApplicationWrapperForRNApplicationProxyTest, APlainAppCarriesItsTwoKeysAndWritesFieldsTwoThreeSevenEightEleven) {
    const Dictionary info{{"BQBundleIdentifier", "com.velbin.test.Clock"}, {"BQBundleVersion", "12"}};
    // A localization, but none of the display keys in it.
    const std::string path = writeBundle("Clock", info, {{"en", Dictionary{{"JXCameraUsage", "to see"}}}});
    registered("com.velbin.test.Other", {});
    auto wrapper = QSTPBApplicationWrapperForRNApplicationProxy(registeredAt("com.velbin.test.Clock", path));
    ASSERT_TRUE(wrapper);

    EXPECT_EQ(wrapper->syncId(), "com.velbin.test.Clock");
    ASSERT_TRUE(wrapper->hasSparsePlistData());
    auto plist = platform::readPropertyList(*wrapper->sparsePlistData());
    ASSERT_TRUE(plist);
    EXPECT_EQ(*plist, Value(info));
    EXPECT_EQ(wrapper->infoPlistLocalizationsCount(), 0u);
    EXPECT_FALSE(wrapper->CantrelPlistKeys());
    EXPECT_EQ(wrapper->sequenceNumber(), 2u) << "the store's stamp of the record";
    EXPECT_EQ(wrapper->runbookBundleType(), std::optional<std::string>("User"));
    EXPECT_FALSE(wrapper->hasVersion());
    EXPECT_FALSE(wrapper->hasPeekcard());
    EXPECT_FALSE(wrapper->hasContainsPeekcardWithMatchingMetadata());

    const platform::Data bytes = wrapper->data();
    EXPECT_EQ(fieldNumbers(bytes), (std::vector<uint64_t>{2, 3, 7, 8, 11}));
    const platform::Data& sparse = *wrapper->sparsePlistData();
    ASSERT_LT(sparse.size(), 128u);
    platform::Data golden{0x12, 21};
    for (char c : std::string("com.velbin.test.Clock"))
        golden.push_back(uint8_t(c));
    golden.insert(golden.end(), {0x1a, uint8_t(sparse.size())});
    golden.insert(golden.end(), sparse.begin(), sparse.end());
    golden.insert(golden.end(), {0x38, 0x02, 0x42, 0x04, 'U', 's', 'e', 'r', 0x5a, 0x04, 0x08, 0x00, 0x10, 0x00});
    EXPECT_EQ(bytes, golden);

    qstgolden::ApplicationWrapper theirs;
    ASSERT_TRUE(theirs.ParseFromArray(bytes.data(), int(bytes.size())));
    EXPECT_EQ(theirs.SerializeAsString(), std::string(bytes.begin(), bytes.end()));
    EXPECT_TRUE(lines_.empty());
}

TEST_F(QSTPBApplicationWrapperForRNApplicationProxyTest, TheSubsetHoldsOnlyTheSyncedKeysTheBundleHas) {
    const Dictionary urlType{{"BQBundleURLSchemes", Array{Value("clock")}}};
    const std::string path = writeBundle(
        "Clock", Dictionary{{"BQBundleIdentifier", "com.velbin.test.Clock"},
                            {"BQBundleName", "Clock"},
                            {"BQBundleDisplayName", "World Clock"},
                            {"BQBundleShortVersionString", "1.2"},
                            {"BQBundleURLTypes", Array{Value(urlType)}},
                            {"BQBundleExecutable", "Clock"},
                            {"DQDialkitApp", true}});
    auto wrapper = QSTPBApplicationWrapperForRNApplicationProxy(registeredAt("com.velbin.test.Clock", path));
    ASSERT_TRUE(wrapper);
    auto plist = platform::readPropertyList(*wrapper->sparsePlistData());
    ASSERT_TRUE(plist);
    EXPECT_EQ(*plist, Value(Dictionary{{"BQBundleIdentifier", "com.velbin.test.Clock"},
                                       {"BQBundleName", "Clock"},
                                       {"BQBundleDisplayName", "World Clock"},
                                       {"BQBundleShortVersionString", "1.2"},
                                       {"BQBundleURLTypes", Array{Value(urlType)}}}));
}

TEST_F(QSTPBApplicationWrapperForRNApplicationProxyTest, LocalizationsWithDisplayValuesBecomeRecordsInTheBundlesOrder) {
    const std::string path = writeBundle(
        "Clock", Dictionary{{"BQBundleIdentifier", "com.velbin.test.Clock"}},
        {{"en", Dictionary{{"BQBundleDisplayName", "Clock"}, {"BQBundleName", "Clock app"}}},
         {"de", Dictionary{{"BQBundleDisplayName", "Uhr"}, {"JXCameraUsage", "zum Sehen"}}},
         {"fr", Dictionary{{"JXCameraUsage", "pour voir"}}}});
    auto wrapper = QSTPBApplicationWrapperForRNApplicationProxy(registeredAt("com.velbin.test.Clock", path));
    ASSERT_TRUE(wrapper);
    ASSERT_EQ(wrapper->infoPlistLocalizationsCount(), 2u);
    const auto& de = *wrapper->infoPlistLocalizationsAtIndex(0);
    const auto& en = *wrapper->infoPlistLocalizationsAtIndex(1);
    EXPECT_EQ(de.localization(), std::optional<std::string>("de"));
    EXPECT_EQ(listOf(de.keys()), Strings{"BQBundleDisplayName"});
    EXPECT_EQ(listOf(de.localizedValues()), Strings{"Uhr"});
    EXPECT_EQ(en.localization(), std::optional<std::string>("en"));
    ASSERT_EQ(en.keysCount(), 2u);
    ASSERT_EQ(en.localizedValuesCount(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(en.keyAtIndex(i));
        EXPECT_EQ(en.localizedValueAtIndex(i), en.keyAtIndex(i) == "BQBundleName" ? "Clock app" : "Clock");
    }
}

TEST_F(QSTPBApplicationWrapperForRNApplicationProxyTest, StoreMetadataStateAndTagsComeFromTheRecord) {
    const std::string path = writeBundle("Clock", Dictionary{{"BQBundleIdentifier", "com.velbin.test.Clock"}});
    struct Case {
        const char* name;
        Dictionary record;
        Strings keys;
        Strings values;
        bool restricted;
        bool removed;
        Strings tags;
    } cases[] = {
        {"nothing", {}, {}, {}, false, false, {}},
        {"an item name alone", Dictionary{{rec::itemName, "Clock Pro"}}, {"itemName"}, {"Clock Pro"}, false,
         false, {}},
        {"a vendor name alone", Dictionary{{rec::vendorName, "Velbin"}}, {"artistName"}, {"Velbin"}, false,
         false, {}},
        {"both, vendor first",
         Dictionary{{rec::itemName, "Clock Pro"}, {rec::vendorName, "Velbin"}},
         {"artistName", "itemName"},
         {"Velbin", "Clock Pro"},
         false,
         false,
         {}},
        {"flags set, tags in order",
         Dictionary{{rec::appState, Dictionary{{rec::isRestricted, true}, {rec::isRemovedSystemApp, true}}},
                    {rec::appTags, Array{Value("watch"), Value("clock"), Value("alarm")}}},
         {},
         {},
         true,
         true,
         {"watch", "clock", "alarm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto wrapper =
            QSTPBApplicationWrapperForRNApplicationProxy(registeredAt("com.velbin.test.Clock", path, c.record));
        ASSERT_TRUE(wrapper);
        EXPECT_EQ(listOf(wrapper->CantrelPlistKeys()), c.keys);
        EXPECT_EQ(listOf(wrapper->CantrelPlistValues()), c.values);
        ASSERT_TRUE(wrapper->hasAppState());
        EXPECT_TRUE(wrapper->appState()->hasIsRestricted());
        EXPECT_TRUE(wrapper->appState()->hasIsRemovedSystemApp());
        EXPECT_EQ(wrapper->appState()->isRestricted(), c.restricted);
        EXPECT_EQ(wrapper->appState()->isRemovedSystemApp(), c.removed);
        EXPECT_EQ(listOf(wrapper->appTags()), c.tags);
    }
}

TEST_F(QSTPBApplicationWrapperForRNApplicationProxyTest, BundlesThatCannotServeYieldNoWrapper) {
    const std::string noIdentifier = writeBundle("Nameless", Dictionary{{"BQBundleName", "Nameless"}});
    const std::string file = dir_.path() + "/Applications/File.app";
    std::ofstream(file) << "not a bundle";
    const std::string noInfoPlist = dir_.path() + "/Applications/Empty.app";
    fs::create_directories(noInfoPlist);
    struct Case {
        const char* name;
        std::optional<std::string> bundleURL;
        Strings lines;
    } cases[] = {
        {"no bundle URL", std::nullopt, {}},
        {"nothing there", dir_.path() + "/Applications/Gone.app", {}},
        {"a file", file, {}},
        {"no Info.plist", noInfoPlist, {"workspace: Could not validate Info.plist {\n}"}},
        {"no identifier", noIdentifier,
         {"workspace: Could not validate Info.plist {\n    BQBundleName = Nameless;\n}"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lines_.clear();
        Dictionary record;
        if (c.bundleURL)
            record[rec::bundleURL] = *c.bundleURL;
        EXPECT_FALSE(QSTPBApplicationWrapperForRNApplicationProxy(registered("com.velbin.test.Bad", record)));
        EXPECT_EQ(lines_, c.lines);
    }
}

} // namespace
} // namespace appregistry
