#pragma once

#include "songlibrary/Daemon/Import/SVDImportOperation.h"

#include <cstdint>
#include <memory>

namespace platform::medialib {
class SV3ImportSession;
class SV3StoreItemPlaylistData;
class SV3StoreItemTrackData;
} // namespace platform::medialib

namespace songvaultd {

// Source 6: the store tracks and playlists of the request's data, through one import session
// in one writer transaction. The user's own content still waiting for a match is also marked
// as in the library, here and in the cloud library. The return data is the archived list of
// the added tracks' persistent ids.
class SVDStoreImportOperation : public SVDImportOperation {
public:
    static constexpr uint64_t kSource = 6;

    explicit SVDStoreImportOperation(ImportPtr import);
    ~SVDStoreImportOperation() override;

    uint64_t importSource() const override { return kSource; }
    void main() override;

private:
    bool performImportWithTransaction(const std::shared_ptr<SVDActiveTransaction>& transaction);
    bool importTracksUsingImportSession(platform::medialib::SV3ImportSession& session);
    bool importPlaylistsUsingImportSession(platform::medialib::SV3ImportSession& session);
    void importArtwork(const platform::Value* token, int64_t persistentID,
                       platform::medialib::SV3ImportSession& session);
    void markPendingMatchTracksOwned(const std::shared_ptr<SVDActiveTransaction>& transaction);

    std::shared_ptr<platform::medialib::SV3StoreItemTrackData> trackData_;
    std::shared_ptr<platform::medialib::SV3StoreItemPlaylistData> playlistData_;
};

} // namespace songvaultd
