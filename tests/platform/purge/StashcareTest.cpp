// The managed-asset store: enumeration over its records and removal of an asset's file and
// record, on a device root of the test's own.
#include "platform/purge/Stashcare.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/log/LogSink.h"
#include "platform/purge/StashcareStore.h"
#include "tests/support/TempDir.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using namespace platform::purge;

namespace {

Dictionary record(const std::string& identifier, const std::string& path, int64_t size) {
    return Dictionary{{"Identifier", identifier}, {"RelativePath", path}, {"Size", size}};
}

std::vector<std::string> enumeratedPaths() {
    std::vector<std::string> paths;
    StashcareEnumerateAssets(0, 0, [&](const StashcareAsset& asset) {
        paths.push_back(asset.relativePath());
        return true;
    });
    return paths;
}

class StashcareTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousRoot_ = deviceRoot();
        setDeviceRoot(tmp_.file("root"));
        std::filesystem::create_directories(DevicePath(StashcareStore::kStashcareAssetFolder));
    }
    void TearDown() override { setDeviceRoot(previousRoot_); }

    void writeStore(Array records, const std::string& completes = "BeforeReturn") {
        Dictionary store{{StashcareStore::kAssetsKey, std::move(records)},
                         {StashcareStore::kRemovalCompletesKey, completes}};
        ASSERT_TRUE(writePropertyListFile(DevicePath(StashcareStore::kStashcareStorePath),
                                          Value(store), PropertyListFormat::Binary));
    }
    std::string assetFile(const std::string& relativePath) {
        return DevicePath(std::string(StashcareStore::kStashcareAssetFolder) + "/" + relativePath);
    }
    void writeAssetFile(const std::string& relativePath, const std::string& contents) {
        std::filesystem::create_directories(
            std::filesystem::path(assetFile(relativePath)).parent_path());
        std::ofstream(assetFile(relativePath)) << contents;
    }
    StashcareAsset assetAt(const std::string& relativePath) {
        std::optional<StashcareAsset> found;
        StashcareEnumerateAssets(0, 0, [&](const StashcareAsset& asset) {
            if (asset.relativePath() == relativePath)
                found = asset;
            return !found;
        });
        EXPECT_TRUE(found) << relativePath;
        return found.value_or(*StashcareAsset::fromRecord(record("none", "none", 0)));
    }
    // Removes and answers whether the completion had come when StashcareRemove returned.
    bool remove(const StashcareAsset& asset, std::optional<Error>& error) {
        std::promise<std::optional<Error>> done;
        std::atomic<bool> completed{false};
        StashcareRemove(asset, [&](std::optional<Error> e) {
            completed = true;
            done.set_value(std::move(e));
        });
        bool before = completed;
        error = done.get_future().get();
        return before;
    }

    testsupport::TempDir tmp_{"stashcare"};
    std::string previousRoot_;
};

TEST_F(StashcareTest, AssetsComeInStoreOrderPastRecordsOfAnotherShape) {
    std::vector<std::string> logged;
    std::mutex loggedMutex;
    log::setTestSink([&](const log::LogLine& line) {
        std::lock_guard<std::mutex> lock(loggedMutex);
        if (line.message.find("skipping asset record") != std::string::npos)
            logged.push_back(line.message);
    });
    Dictionary badDate = record("com.velbin.b", "bad-date", 1);
    badDate["ConsumedDate"] = "yesterday";
    writeStore({Value(record("com.velbin.a", "one", 10)), Value("not a record"),
                Value(record("com.velbin.a", "../outside", 1)), Value(badDate),
                Value(Dictionary{{"Identifier", "com.velbin.b"}, {"RelativePath", "no-size"}}),
                Value(record("com.velbin.b", "dir/two", 20)),
                Value(record("com.velbin.a", "three", 30))});
    EXPECT_EQ(enumeratedPaths(), (std::vector<std::string>{"one", "dir/two", "three"}));
    log::setTestSink({});
    EXPECT_EQ(logged.size(), 4u) << "one line for each record passed over";

    std::vector<std::string> seen;
    StashcareEnumerateAssets(0, 0, [&](const StashcareAsset& asset) {
        seen.push_back(asset.relativePath());
        return seen.size() < 2;
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"one", "dir/two"})) << "false ends the walk";
}

TEST_F(StashcareTest, AnAssetAnswersWhatItsRecordHolds) {
    Dictionary full = record("com.velbin.a", "dir/movie", 4096);
    full["Priority"] = int64_t(2);
    full["ExpirationDate"] = Date(100);
    full["ConsumedDate"] = Date(200);
    full["DownloadStartDate"] = Date(300);
    full["DownloadCompletionDate"] = Date(400);
    full["PurgeabilityScores"] =
        Array{Value(int64_t(5)), Value(int64_t(6)), Value(int64_t(7)), Value(int64_t(8))};
    writeStore({Value(full)});
    writeAssetFile("dir/movie", "12345");
    StashcareAsset asset = assetAt("dir/movie");
    EXPECT_EQ(asset.identifier(), "com.velbin.a");
    EXPECT_EQ(asset.size(), 4096u);
    EXPECT_EQ(asset.sizeCached(true), 4096u);
    EXPECT_EQ(asset.sizeCached(false), 5u) << "measured from the file";
    EXPECT_EQ(asset.priority(), 2);
    EXPECT_EQ(asset.expirationDate(), Date(100));
    EXPECT_EQ(asset.consumedDate(), Date(200));
    EXPECT_EQ(asset.downloadStartDate(), Date(300));
    EXPECT_EQ(asset.downloadCompletionDate(), Date(400));
    EXPECT_EQ(asset.purgeabilityScoreAtUrgency(1), 5u);
    EXPECT_EQ(asset.purgeabilityScoreAtUrgency(4), 8u);
    EXPECT_EQ(asset.purgeabilityScoreAtUrgency(5), 0u);

    writeStore({Value(record("com.velbin.a", "bare", 1))});
    StashcareAsset bare = assetAt("bare");
    EXPECT_FALSE(bare.expirationDate());
    EXPECT_FALSE(bare.downloadCompletionDate());
    EXPECT_EQ(bare.priority(), 0);
}

TEST_F(StashcareTest, ARemovalDeletesFileAndRecordAtEitherTiming) {
    for (const char* timing : {"BeforeReturn", "AfterReturn"}) {
        SCOPED_TRACE(timing);
        writeStore(
            {Value(record("com.velbin.a", "dir/one", 3)), Value(record("com.velbin.b", "two", 3))},
            timing);
        writeAssetFile("dir/one", "one");
        writeAssetFile("two", "two");
        std::optional<Error> error;
        bool completedBeforeReturn = remove(assetAt("dir/one"), error);
        EXPECT_EQ(completedBeforeReturn, std::string(timing) == "BeforeReturn");
        EXPECT_FALSE(error) << error->description();
        EXPECT_FALSE(std::filesystem::exists(assetFile("dir/one")));
        EXPECT_TRUE(std::filesystem::exists(assetFile("two")));
        EXPECT_EQ(enumeratedPaths(), std::vector<std::string>{"two"});
    }
}

TEST_F(StashcareTest, APlantedLinkIsRemovedAsALink) {
    const std::string target = tmp_.file("elsewhere");
    std::filesystem::create_directories(target);
    std::ofstream(target + "/precious") << "keep";
    writeStore({Value(record("com.velbin.a", "link", 4)),
                Value(record("com.velbin.a", "linked-dir/precious", 4))});
    std::filesystem::create_symlink(target + "/precious", assetFile("link"));
    std::filesystem::create_directory_symlink(target, assetFile("linked-dir"));

    std::optional<Error> error;
    remove(assetAt("link"), error);
    EXPECT_FALSE(error);
    struct stat st {};
    EXPECT_NE(::lstat(assetFile("link").c_str(), &st), 0) << "the link itself is gone";

    remove(assetAt("linked-dir/precious"), error);
    EXPECT_TRUE(error) << "a folder that is a link is not walked through";
    EXPECT_EQ(enumeratedPaths(), std::vector<std::string>{"linked-dir/precious"})
        << "a failed removal keeps the record";
    std::ifstream in(target + "/precious");
    std::string contents;
    in >> contents;
    EXPECT_EQ(contents, "keep");
}

TEST_F(StashcareTest, AStoreThatIsALinkAFifoOrTooLargeIsNotRead) {
    const std::string real = tmp_.file("real-store.plist");
    ASSERT_TRUE(writePropertyListFile(
        real, Value(Dictionary{{StashcareStore::kAssetsKey, Array{Value(record("a", "one", 1))}}}),
        PropertyListFormat::Binary));
    const std::string store = DevicePath(StashcareStore::kStashcareStorePath);
    std::filesystem::create_symlink(real, store);
    EXPECT_FALSE(StashcareStore::load().ok());
    EXPECT_TRUE(enumeratedPaths().empty());

    std::filesystem::remove(store);
    ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0);
    EXPECT_FALSE(StashcareStore::load().ok()) << "and it returns rather than waits for a writer";
    EXPECT_TRUE(enumeratedPaths().empty());

    // Past the store's bound, it is not read at all.
    std::filesystem::remove(store);
    std::ofstream(store) << std::string((16u << 20) + 1, ' ');
    EXPECT_FALSE(StashcareStore::load().ok());
}

} // namespace
