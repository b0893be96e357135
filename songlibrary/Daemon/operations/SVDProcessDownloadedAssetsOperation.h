#pragma once

#include "songlibrary/Daemon/operations/SVDDatabaseOperation.h"
#include "songlibrary/Daemon/service/SVDMediaLibraryPath.h"

#include <set>
#include <string>

namespace songvaultd {

class SVDDownloadedAssetFile;

// Type 8: brings downloaded tracks (location, lyrics, artwork, snapshot, recommendation data)
// and containers (artwork) into the library. Only the recommendation statements decide a
// track's result, and the last asset's result is the run's. Every file it opens lies beneath
// the media root and is reached without a link; any other path counts as missing.
class SVDProcessDownloadedAssetsOperation final : public SVDDatabaseOperation {
public:
    SVDProcessDownloadedAssetsOperation(LibraryPtr library, SVDSongvaultWriter* writer);
    uint32_t type() const override { return 8; }

    static constexpr uint64_t kLargestArtworkFileSize = 10485760;
    static int64_t artworkSourceFromTrackSource(int64_t trackSource);
    static double videoSnapshotTimeForMediaType(int64_t mediaType);

protected:
    void run(platform::medialib::SV3DatabaseConnection& connection) override;
    const char* className() const override { return "SVDProcessDownloadedAssetsOperation"; }

private:
    using Connection = platform::medialib::SV3DatabaseConnection;

    bool processTrackAsset(const platform::Dictionary& asset, int64_t source, Connection& c);
    bool processContainerAsset(const platform::Dictionary& asset, Connection& c);
    std::optional<std::string> lyricsFromFile(int64_t persistentID, const std::string& path);
    void processTrackArtwork(int64_t persistentID, const platform::Dictionary& values,
                             const std::string& artworkPath, int64_t source, Connection& c);
    bool processArtwork(const std::string& path, const std::string& token, int64_t artworkType,
                        int64_t mediaType, int64_t sourceType, Connection& c);
    bool processSavantFile(int64_t persistentID, const platform::Dictionary& values,
                           const std::string& path, Connection& c);
    bool processSavantPlist(const platform::Dictionary& plist, const std::string& savantID,
                            int64_t checksum, Connection& c);
    // Open when present beneath the root; a refused path is logged once per run.
    bool opened(const SVDDownloadedAssetFile& file, const std::string& path);

    const SVDMediaLibraryPath mediaRoot_;
    std::set<std::string> refusedPaths_;
};

} // namespace songvaultd
