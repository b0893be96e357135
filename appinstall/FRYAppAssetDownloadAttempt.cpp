#include "appinstall/FRYAppAssetDownloadAttempt.h"

#include "appinstall/FRYErrors.h"
#include "appinstall/FRYLog.h"

namespace appinstall {

namespace assets = platform::assets;
namespace extractor = platform::extractor;
using platform::Array;
using platform::Data;
using platform::Dictionary;
using platform::Error;
using platform::Value;

namespace {

constexpr int64_t kDownloadResultAlreadyDownloaded = 10;

// The assets found, for the log.
Value describeResults(const std::vector<std::shared_ptr<assets::KXAsset>>& results) {
    Array out;
    for (const auto& asset : results)
        out.emplace_back(asset ? asset->assetId() : std::string("(null)"));
    return Value(std::move(out));
}

} // namespace

std::optional<extractor::FQExtractorHashType> FRYAppAssetDownloadAttempt::extractorHashType(int64_t assetHashType) {
    // MD2 and MD4 (3 and 4) are refused: the chunk hashes are what vouches for the archive.
    switch (assetHashType) {
    case 1: return extractor::FQExtractorHashTypeMD5;
    case 2: return extractor::FQExtractorHashTypeSHA1;
    case 5: return extractor::FQExtractorHashTypeSHA224;
    case 6: return extractor::FQExtractorHashTypeSHA256;
    case 7: return extractor::FQExtractorHashTypeSHA384;
    case 8: return extractor::FQExtractorHashTypeSHA512;
    default: return std::nullopt;
    }
}

std::shared_ptr<FRYAppAssetDownloadAttempt> FRYAppAssetDownloadAttempt::create(
    const FRYApplicationInstallerEnvironment& env, std::shared_ptr<Coordinator> coordinator, std::string bundleID,
    bool isRetry, std::function<void()> startOver) {
    return std::shared_ptr<FRYAppAssetDownloadAttempt>(new FRYAppAssetDownloadAttempt(
        env, std::move(coordinator), std::move(bundleID), isRetry, std::move(startOver)));
}

FRYAppAssetDownloadAttempt::FRYAppAssetDownloadAttempt(const FRYApplicationInstallerEnvironment& env,
                                                       std::shared_ptr<Coordinator> coordinator, std::string bundleID,
                                                       bool isRetry, std::function<void()> startOver)
    : env_(env), coordinator_(std::move(coordinator)), bundleID_(std::move(bundleID)), isRetry_(isRetry),
      startOver_(std::move(startOver)), group_(platform::dispatch::Group::create()) {}

template <class... Args>
void FRYAppAssetDownloadAttempt::failCoordinator(const char* function, int32_t line, const char* format,
                                                 const Args&... args) {
    const Error error =
        FRYCreateAndLogError(function, line, FRYErrorDomain, kFRYErrorGeneric, nullptr, nullptr, format, args...);
    coordinator_->cancelForReason(error);
}

bool FRYAppAssetDownloadAttempt::abandoned() const {
    std::lock_guard lock(mutex_);
    return abandoned_;
}

void FRYAppAssetDownloadAttempt::start() {
    query_ = env_.makeQuery ? env_.makeQuery(kFRYSystemAppAssetType) : nullptr;
    if (!query_) {
        failCoordinator("setAppAssetDownloadPromise", 291,
                        "Failed to find asset (KXQueryResult: %d) : will cancel coordinator for %@ : %@", -1,
                        bundleID_, coordinatorDescription());
        return;
    }
    query_->addKeyValuePair(kFRYSystemAppAssetQueryKey, bundleID_);
    query_->augmentResultsWithState(true);
    group_->enter();
    runQuery();
}

bool FRYAppAssetDownloadAttempt::waitUntilStarted(platform::Clock::Duration timeout) {
    if (group_->wait(timeout))
        return true;
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
    }
    failCoordinator("setAppAssetDownloadPromise", __LINE__,
                    "Timed out waiting for the asset download to start (%lld s) : will cancel coordinator for %@ : %@",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()),
                    bundleID_, coordinatorDescription());
    return false;
}

void FRYAppAssetDownloadAttempt::runQuery() {
    auto self = shared_from_this();
    query_->queryMetaData([self](int64_t result) { self->queryAnswered(result); });
}

// The first answer, whatever it is, fetches the catalog and asks again; the second is used.
void FRYAppAssetDownloadAttempt::queryAnswered(int64_t queryResult) {
    bool firstRun;
    {
        std::lock_guard lock(mutex_);
        firstRun = !catalogDownloaded_;
    }
    if (abandoned()) {
        group_->leave();
        return;
    }
    if (!firstRun) {
        startAssetDownload(queryResult);
        group_->leave();
        return;
    }
    FRYLog(kFRYLogLevelNotice, "setAppAssetDownloadPromise", "Downloading asset catalog for %@ : %@", bundleID_,
           coordinatorDescription());
    group_->enter();
    auto self = shared_from_this();
    if (env_.startCatalogDownload)
        env_.startCatalogDownload(kFRYSystemAppAssetType, [self](int64_t result) { self->catalogDownloaded(result); });
    else
        catalogDownloaded(-1);
    group_->leave();
}

void FRYAppAssetDownloadAttempt::catalogDownloaded(int64_t downloadResult) {
    if (!abandoned() && downloadResult != 0) {
        failCoordinator("setAppAssetDownloadPromise", 279,
                        "Failed to download catalog (KXDownLoadResult: %d) : will cancel coordinator for %@ : %@",
                        static_cast<int>(downloadResult), bundleID_, coordinatorDescription());
    } else if (!abandoned()) {
        {
            std::lock_guard lock(mutex_);
            catalogDownloaded_ = true;
        }
        group_->enter();
        runQuery();
    }
    group_->leave();
}

void FRYAppAssetDownloadAttempt::startAssetDownload(int64_t queryResult) {
    if (queryResult != 0) {
        failCoordinator("setAppAssetDownloadPromise", 291,
                        "Failed to find asset (KXQueryResult: %d) : will cancel coordinator for %@ : %@",
                        static_cast<int>(queryResult), bundleID_, coordinatorDescription());
        return;
    }
    const auto results = query_->results();
    if (results.empty() || !results.front()) {
        failCoordinator("setAppAssetDownloadPromise", 294,
                        "Failed to find asset (empty results) : will cancel coordinator for %@ : %@", bundleID_,
                        coordinatorDescription());
        return;
    }
    if (results.size() > 1)
        FRYLog(kFRYLogLevelError, "setAppAssetDownloadPromise",
               "Multiple (%ld) assets found (only using first one) for %@ : %@ : %@", static_cast<long>(results.size()),
               bundleID_, coordinatorDescription(), describeResults(results));
    const auto asset = results.front();
    FRYLog(kFRYLogLevelNotice, "setAppAssetDownloadPromise", "Downloading asset to %@ for %@ : %@", asset->getLocalUrl(),
           bundleID_, coordinatorDescription());
    auto self = shared_from_this();
    asset->startDownloadWithExtractor(
        [self](const std::string& path, int64_t hashType, const Data& hashes, uint64_t sizeA, uint64_t sizeB) {
            return self->makeExtractor(path, hashType, hashes, sizeA, sizeB);
        },
        [self, asset](int64_t result) { self->downloaded(asset, result); });
}

std::shared_ptr<assets::KXStreamingExtractor> FRYAppAssetDownloadAttempt::makeExtractor(
    const std::string& path, int64_t hashType, const Data& hashes, uint64_t sizeA, uint64_t sizeB) {
    if (abandoned())
        return nullptr;
    const auto mapped = extractorHashType(hashType);
    if (!mapped) {
        FRYLog(kFRYLogLevelError, "setAppAssetDownloadPromise", "Invalid hash type (KXHashType: %d) for %@ : %@",
               static_cast<int>(hashType), bundleID_, coordinatorDescription());
        return nullptr;
    }
    // The first size is the hashed chunk's and the archive's, the second the space needed.
    const Dictionary options{{extractor::FQExtractorOptionsHashType, Value(int64_t(*mapped))},
                             {extractor::FQExtractorOptionsHashesArray, Value(Array{Value(hashes)})},
                             {extractor::FQExtractorOptionsHashedChunkSize, Value(sizeA)}};
    auto transfer = env_.makeTransfer ? env_.makeTransfer(bundleID_, kFRYInstallClientIdentifier, options, sizeA, sizeB)
                                      : nullptr;
    if (!transfer) {
        FRYLog(kFRYLogLevelError, "setAppAssetDownloadPromise", "Failed to make asset transfer to path '%@' for %@ : %@",
               path, bundleID_, coordinatorDescription());
        return nullptr;
    }
    const Value described(transfer->dictionary());
    Error error;
    if (!coordinator_->setAppAssetPromise(transfer, &error)) {
        FRYLog(kFRYLogLevelError, "setAppAssetDownloadPromise", "Failed to set asset promise %@ to path '%@' for %@ : %@ : %@",
               described, path, bundleID_, coordinatorDescription(), error);
        transfer->cancelForReason(error, {});
        return nullptr;
    }
    FRYLog(kFRYLogLevelNotice, "setAppAssetDownloadPromise", "Set asset promise %@ to path '%@' for %@ : %@", described,
           path, bundleID_, coordinatorDescription());
    return transfer;
}

void FRYAppAssetDownloadAttempt::downloaded(const std::shared_ptr<assets::KXAsset>& asset, int64_t downloadResult) {
    if (abandoned())
        return;
    const std::string path = asset->getLocalUrl();
    if (downloadResult == 0) {
        FRYLog(kFRYLogLevelNotice, "setAppAssetDownloadPromise", "Downloaded asset to %@ for %@ : %@", path, bundleID_,
               coordinatorDescription());
        return;
    }
    if (downloadResult == kDownloadResultAlreadyDownloaded && !isRetry_) {
        FRYLog(kFRYLogLevelError, "setAppAssetDownloadPromise", "Already had asset (will purge and retry) at %@ for %@ : %@",
               path, bundleID_, coordinatorDescription());
        auto self = shared_from_this();
        asset->purge([self, asset](int64_t result) { self->purged(asset, result); });
        return;
    }
    // One purge per request: an asset that is back after it is not purged again.
    if (downloadResult == kDownloadResultAlreadyDownloaded)
        FRYLog(kFRYLogLevelError, "setAppAssetDownloadPromise",
               "Already had asset again after purging it once (will not retry) at %@ for %@ : %@", path, bundleID_,
               coordinatorDescription());
    failCoordinator("setAppAssetDownloadPromise", 335,
                    "Failed to download asset (KXDownLoadResult: %d) : will cancel coordinator for %@ : %@",
                    static_cast<int>(downloadResult), bundleID_, coordinatorDescription());
}

void FRYAppAssetDownloadAttempt::purged(const std::shared_ptr<assets::KXAsset>& asset, int64_t purgeResult) {
    const std::string path = asset->getLocalUrl();
    if (purgeResult != 0) {
        FRYLog(kFRYLogLevelError, "setAppAssetDownloadPromise",
               "asset %p: '%@' purge failed (KXPurgeResult: %d) - coordinator for %@ : %@", asset.get(), path,
               static_cast<int>(purgeResult), bundleID_, coordinatorDescription());
        return;
    }
    FRYLog(kFRYLogLevelNotice, "setAppAssetDownloadPromise", "asset %p: '%@' purge successful - coordinator for %@ : %@",
           asset.get(), path, bundleID_, coordinatorDescription());
    failCoordinator("setAppAssetDownloadPromise", 335,
                    "Failed to download asset (KXDownLoadResult: %d) : will cancel coordinator for %@ : %@",
                    static_cast<int>(kDownloadResultAlreadyDownloaded), bundleID_, coordinatorDescription());
    if (startOver_ && !abandoned())
        startOver_();
}

} // namespace appinstall
