#pragma once

#include "songlibrary/Daemon/operations/SVDDatabaseOperation.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace songvaultd {

// Type 4: takes a track source out of the whole library or out of the tracks given. Tracks
// left without a source go, the source's properties are reset, its artwork refreshed and
// playlists tidied. Any step that fails fails the run, which rolls it all back; files
// already deleted stay deleted.
class SVDRemoveTracksOperation final : public SVDDatabaseOperation {
public:
    SVDRemoveTracksOperation(LibraryPtr library, SVDSongvaultWriter* writer)
        : SVDDatabaseOperation(std::move(library), writer) {}
    uint32_t type() const override { return 4; }

    static constexpr size_t kDeleteBatchSize = 500;

protected:
    bool verifyAttributes(platform::Error* error) override;
    void run(platform::medialib::SV3DatabaseConnection& connection) override;
    const char* className() const override { return "SVDRemoveTracksOperation"; }

private:
    using Connection = platform::medialib::SV3DatabaseConnection;

    bool removeSource(int source, Connection& connection);
    bool resetAutoFill(Connection& connection);
    bool unlinkProtectedCloudTracks(Connection& connection);
    bool resetSourceProperties(int source, Connection& connection);
    bool deleteOrphans(int source, Connection& connection);
    bool refreshArtwork(int source, Connection& connection);

    bool removeTracks(const std::vector<int64_t>& persistentIDs, int source,
                      Connection& connection);
    void decide(int source, const std::optional<std::string>& path, int64_t baseLocationID,
                bool hasRemovableLocalAsset, int64_t persistentID, Connection& connection);
    bool purgeAssets(Connection& connection);
    void refreshTrackArtwork(int source, int64_t persistentID, Connection& connection);

    std::vector<int64_t> toDelete_;
    std::map<int64_t, std::string> toPurge_;
};

} // namespace songvaultd
