/*
 * Takes an asset through its whole path against a device root in a temporary directory: publish an
 * archive, download the catalog, query for the asset, download it into an extractor, purge it.
 * These steps depend on that order, since a query reads the downloaded catalog and not the
 * published one. StagingMaker supplies the extractor and records what it was asked for, so a test
 * can tell a refusal made before extraction from a failure during it. The fixture's helpers turn
 * the callback calls into blocking ones that return the result code.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>

#include "ArchiveBuilder.h"
#include "platform/assets/KXAssetQuery.h"
#include "platform/assets/KXAssetResults.h"
#include "platform/extractor/FQExtractor.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "tests/support/TempDir.h"

using namespace platform;
using namespace platform::assets;
namespace fs = std::filesystem;

namespace {

constexpr const char* kType = "com.velbin.Kitshelf.SystemApp";
constexpr const char* kBundle = "com.velbin.Stopwatch";

// What the system-app installer's maker does: an extractor for a staging directory, checking
// the asset's chunk hashes. It counts its calls and keeps what it was given.
struct StagingMaker {
    // Where the extractor writes. It is separate from the asset's own local directory, so the
    // tests look at both.
    std::string staging;
    bool checksHashes = true;
    // Shows whether a download got as far as asking for an extractor.
    int calls = 0;
    int64_t hashType = 0;
    uint64_t chunkSize = 0;

    // The returned function keeps a pointer to this struct, so the struct must outlive any
    // download that uses it.
    KXExtractorMaker maker() {
        return [this](const std::string&, int64_t type, const Data& hashes, uint64_t chunk,
                      uint64_t) -> std::shared_ptr<KXStreamingExtractor> {
            ++calls;
            hashType = type;
            chunkSize = chunk;
            // The asset's hashes go in as the one element of an array, together with the hash type
            // and the chunk size they were made with.
            Dictionary options{{extractor::FQExtractorOptionsHashType, type},
                               {extractor::FQExtractorOptionsHashesArray, Array{Value(hashes)}},
                               {extractor::FQExtractorOptionsHashedChunkSize, chunk}};
            // Without options the extractor has no hashes to compare, so a changed archive has to
            // be caught on the asset side.
            return KXStreamingExtractor::wrap(extractor::FQExtractor::initWithPath(
                staging, checksHashes ? &options : nullptr, nullptr));
        };
    }
};

class KXAssetTest : public ::testing::Test {
protected:
    // The device root is shared by the whole process, so the old value is saved first and put back
    // in TearDown; otherwise later tests would run against a deleted directory.
    void SetUp() override {
        previousRoot_ = deviceRoot();
        setDeviceRoot(tmp_.file("root"));
        fs::create_directories(tmp_.file("root"));
        fs::create_directories(tmp_.file("staging"));
        staging_.staging = tmp_.file("staging");
    }
    void TearDown() override { setDeviceRoot(previousRoot_); }

    // Publishes the archive under the bundle ID that query() searches for. On failure it records
    // the error and returns an empty entry, so the test goes on.
    KXAssetEntry publish(const std::vector<uint8_t>& archive) {
        auto path = tmp_.file("app.tar");
        EXPECT_TRUE(writeFileAtomically(path, std::string(archive.begin(), archive.end())));
        auto entry = KXAssetCatalog::publish(kType, Dictionary{{"AppBundleID", kBundle}}, path);
        EXPECT_TRUE(entry);
        return entry ? *entry : KXAssetEntry{};
    }
    static std::vector<uint8_t> appArchive() {
        return ArchiveBuilder(ArchiveBuilder::Format::Tar)
            .add(ArchiveBuilder::dir("Payload/Stopwatch.app"))
            .add(ArchiveBuilder::file("Payload/Stopwatch.app/Stopwatch", "binary"))
            .build();
    }

    // Blocks until the callback has delivered its result. The callback refers to the local
    // promise, so the function must not return earlier; if no callback comes, it waits forever.
    static int64_t catalogDownload(const std::string& type = kType) {
        std::promise<int64_t> done;
        KXAsset::startCatalogDownload(type, [&](int64_t result) { done.set_value(result); });
        return done.get_future().get();
    }
    // The assets for the bundle, with their state.
    static std::pair<int64_t, std::vector<std::shared_ptr<KXAsset>>> query(const std::string& type = kType) {
        auto q = KXAssetQuery::initWithType(type);
        q->addKeyValuePair("AppBundleID", kBundle);
        // Asked for before the query starts, so that the assets come back with a state.
        q->augmentResultsWithState(true);
        std::promise<int64_t> done;
        q->queryMetaData([&](int64_t result) { done.set_value(result); });
        int64_t result = done.get_future().get();
        return {result, q->results()};
    }
    // Queries anew on each call. Tests use it to read the state after a download or purge instead
    // of trusting the asset object they already hold.
    std::shared_ptr<KXAsset> onlyAsset() {
        auto [result, assets] = query();
        EXPECT_EQ(result, KXQuerySuccess);
        EXPECT_EQ(assets.size(), 1u);
        return assets.empty() ? nullptr : assets.front();
    }
    int64_t download(KXAsset& asset) {
        std::promise<int64_t> done;
        asset.startDownloadWithExtractor(staging_.maker(), [&](int64_t r) { done.set_value(r); });
        return done.get_future().get();
    }
    static int64_t purge(KXAsset& asset) {
        std::promise<int64_t> done;
        asset.purge([&](int64_t r) { done.set_value(r); });
        return done.get_future().get();
    }

    testsupport::TempDir tmp_{"kxasset"};
    std::string previousRoot_;
    StagingMaker staging_;
};

TEST_F(KXAssetTest, ADownloadStreamsTheArchiveIntoTheMakersExtractor) {
    auto archive = appArchive();
    publish(archive);
    // Publishing alone is not enough: the query finds the asset once the catalog has been
    // downloaded.
    ASSERT_EQ(catalogDownload(), KXDownloadSuccessful);
    auto asset = onlyAsset();
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->state(), KXAssetStateNotPresent);

    EXPECT_EQ(download(*asset), KXDownloadSuccessful);
    EXPECT_EQ(staging_.calls, 1);
    EXPECT_EQ(staging_.hashType, KXHashTypeSHA256);
    // The chunk size equals the archive's size, so the whole archive is one chunk with one hash.
    EXPECT_EQ(staging_.chunkSize, archive.size());
    EXPECT_TRUE(fs::is_regular_file(staging_.staging + "/Payload/Stopwatch.app/Stopwatch"));
    EXPECT_EQ(onlyAsset()->state(), KXAssetStateInstalled);
    EXPECT_TRUE(fs::is_directory(asset->getLocalUrl()));
}

TEST_F(KXAssetTest, APresentAssetAnswersTenUntilPurged) {
    publish(appArchive());
    ASSERT_EQ(catalogDownload(), KXDownloadSuccessful);
    auto asset = onlyAsset();
    ASSERT_EQ(download(*asset), KXDownloadSuccessful);

    EXPECT_EQ(download(*asset), KXDownloadAlreadyDownloaded);
    EXPECT_EQ(staging_.calls, 1) << "a present asset asks for no extractor";

    // Purging removes the local directory, so a second purge finds nothing and says so with its
    // own code.
    EXPECT_EQ(purge(*asset), KXPurgeSucceeded);
    EXPECT_FALSE(fs::exists(asset->getLocalUrl()));
    EXPECT_EQ(onlyAsset()->state(), KXAssetStateNotPresent);
    EXPECT_EQ(purge(*asset), KXPurgeNotPresent);
    // The first download left its files in staging, which the purge does not concern. Emptying it
    // gives the new extractor a clean directory.
    fs::remove_all(staging_.staging);
    fs::create_directories(staging_.staging);
    EXPECT_EQ(download(*asset), KXDownloadSuccessful);
}

TEST_F(KXAssetTest, WeakHashTypesAreRefusedBeforeAnyExtractorIsMade) {
    auto entry = publish(appArchive());
    for (int64_t weak : {int64_t(KXHashTypeMD2), int64_t(KXHashTypeMD4), int64_t(9)}) {
        SCOPED_TRACE(weak);
        entry.hashType = weak;
        // Rewrites the published catalog with the changed hash type. It has to be downloaded again
        // in each pass, as the query reads the downloaded copy.
        ASSERT_TRUE(KXAssetCatalog::writeCatalog(KXAssetCatalog::publishedCatalogPath(kType), {entry}));
        ASSERT_EQ(catalogDownload(), KXDownloadSuccessful);
        auto asset = onlyAsset();
        EXPECT_EQ(download(*asset), KXDownloadRefusedHashType);
        // The count runs on across the passes, so 0 means that none of the types so far reached
        // the maker.
        EXPECT_EQ(staging_.calls, 0);
        EXPECT_EQ(onlyAsset()->state(), KXAssetStateNotPresent);
    }
}

TEST_F(KXAssetTest, HostileOrAlteredArchivesFailAndLeaveTheAssetAbsent) {
    struct Case {
        const char* name;
        std::vector<uint8_t> published;
        std::vector<uint8_t> served; // what lies in the catalog's directory at download time
        bool makerChecksHashes = true;
    };
    // Relative to staging, "../escaped" would land directly in the temporary directory, which is
    // where the loop below looks for it.
    auto climbing = ArchiveBuilder(ArchiveBuilder::Format::Tar)
                        .add(ArchiveBuilder::file("../escaped", "out"))
                        .build();
    // The link comes first, so an extractor that followed it would write the second entry outside
    // staging.
    auto linking = ArchiveBuilder(ArchiveBuilder::Format::Tar)
                       .add(ArchiveBuilder::symlink("link", "/"))
                       .add(ArchiveBuilder::file("link/escaped", "out"))
                       .build();
    // Only the hashes notice: the file's content changes, its headers do not.
    auto altered = appArchive();
    auto content = std::search(altered.begin(), altered.end(), std::begin("binary"), std::end("binary") - 1);
    // Flipping bit 0x20 turns "b" (0x62) into "B" (0x42). The length stays the same, and a tar
    // header's checksum does not cover the content, so the archive still parses.
    ASSERT_NE(content, altered.end());
    *content ^= 0x20;
    Case cases[] = {
        {"entry climbing out", climbing, climbing},
        {"entry through a link", linking, linking},
        {"bytes changed after publishing", appArchive(), altered},
        {"bytes changed, extractor without hashes", appArchive(), altered, false},
        {"bytes added after publishing", appArchive(), [] {
             auto longer = appArchive();
             // Zero blocks are what a tar archive ends with, so the added 4096 bytes look like
             // padding to a reader. With the extractor's hashes off, the refusal has to come from
             // elsewhere.
             longer.resize(longer.size() + 4096, 0);
             return longer;
         }(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        staging_.checksHashes = c.makerChecksHashes;
        // Drops the catalog and any asset state of the previous case, so each case starts from an
        // absent asset.
        fs::remove_all(tmp_.file("root"));
        fs::create_directories(tmp_.file("root"));
        auto entry = publish(c.published);
        auto served = KXAssetCatalog::publishedDirectory(kType) + "/" + entry.archive;
        // Replaced after publishing, so the entry still describes the original bytes. In the first
        // two cases both are equal, the hashes match, and the refusal has to come from the entry
        // paths.
        ASSERT_TRUE(writeFileAtomically(served, std::string(c.served.begin(), c.served.end())));
        ASSERT_EQ(catalogDownload(), KXDownloadSuccessful);
        auto asset = onlyAsset();
        EXPECT_EQ(download(*asset), KXDownloadStreamFailed);
        EXPECT_FALSE(fs::exists(tmp_.file("escaped")));
        EXPECT_FALSE(fs::exists(tmp_.path() + "/../escaped"));
        // A failed download must not leave a local directory behind, or the asset could later pass
        // for installed.
        EXPECT_FALSE(fs::exists(asset->getLocalUrl()));
        EXPECT_EQ(onlyAsset()->state(), KXAssetStateNotPresent);
    }
}

// Nothing is published here, so the ordinary type has no catalog. A type that would climb out of
// the catalog directory gets a different code, which shows that it is rejected for its name.
TEST_F(KXAssetTest, TypesThatCannotNameACatalogAndMissingCatalogsAreAnswered) {
    EXPECT_EQ(catalogDownload(), KXDownloadNoCatalog);
    EXPECT_EQ(query().first, KXQueryNoCatalog);
    EXPECT_EQ(catalogDownload("../../etc"), KXDownloadBadType);
    EXPECT_EQ(query("../../etc").first, KXQueryBadType);
    EXPECT_EQ(query("").first, KXQueryBadType);
}

} // namespace
