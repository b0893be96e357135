#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "appinstall/FRYWristelApplicationInstaller.h"
#include "platform/dispatch/Group.h"
#include "platform/extractor/FQExtractorOptions.h"

namespace appinstall {

// One try at filling a coordinator's app-asset promise from the system-app asset catalog:
// the query, a catalog download and the query again, then the first asset's download
// streaming into a promised transfer. Its callbacks run on the catalog's queues; the group
// empties once the download has been started or the try has failed.
class FRYAppAssetDownloadAttempt : public std::enable_shared_from_this<FRYAppAssetDownloadAttempt> {
public:
    using Coordinator = FRYApplicationInstallerEnvironment::Coordinator;

    // `startOver` runs after an asset already on the device was purged, unless `isRetry`.
    static std::shared_ptr<FRYAppAssetDownloadAttempt> create(const FRYApplicationInstallerEnvironment& env,
                                                              std::shared_ptr<Coordinator> coordinator,
                                                              std::string bundleID, bool isRetry,
                                                              std::function<void()> startOver);

    void start();
    // False when the time-out passed first; the try is then abandoned: what its callbacks
    // still bring is dropped, and the coordinator is cancelled with error 1.
    bool waitUntilStarted(platform::Clock::Duration timeout);

    // The extractor's hash type of an asset's; MD2, MD4 and unknown types have none.
    static std::optional<platform::extractor::FQExtractorHashType> extractorHashType(int64_t assetHashType);

private:
    FRYAppAssetDownloadAttempt(const FRYApplicationInstallerEnvironment& env, std::shared_ptr<Coordinator> coordinator,
                               std::string bundleID, bool isRetry, std::function<void()> startOver);

    void runQuery();
    void queryAnswered(int64_t queryResult);
    void catalogDownloaded(int64_t downloadResult);
    void startAssetDownload(int64_t queryResult);
    std::shared_ptr<platform::assets::KXStreamingExtractor> makeExtractor(const std::string& path, int64_t hashType,
                                                                         const platform::Data& hashes,
                                                                         uint64_t sizeA, uint64_t sizeB);
    void downloaded(const std::shared_ptr<platform::assets::KXAsset>& asset, int64_t downloadResult);
    void purged(const std::shared_ptr<platform::assets::KXAsset>& asset, int64_t purgeResult);
    template <class... Args> void failCoordinator(const char* function, int32_t line, const char* format,
                                                  const Args&... args);
    bool abandoned() const;
    std::string coordinatorDescription() const { return coordinator_->description(); }

    // A copy: callbacks may come after the installer has gone.
    const FRYApplicationInstallerEnvironment env_;
    const std::shared_ptr<Coordinator> coordinator_;
    const std::string bundleID_;
    const bool isRetry_;
    const std::function<void()> startOver_;
    const std::shared_ptr<platform::dispatch::Group> group_;
    std::shared_ptr<platform::assets::KXAssetQuery> query_;
    mutable std::mutex mutex_;
    bool catalogDownloaded_ = false; // guarded
    bool abandoned_ = false;         // guarded
};

} // namespace appinstall
