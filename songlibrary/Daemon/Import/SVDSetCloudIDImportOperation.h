#pragma once

#include "songlibrary/Daemon/Import/SVDImportOperation.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform::medialib {
class SV3ImportSession;
} // namespace platform::medialib

namespace songvaultd {

// Source 9: cloud ids for tracks and playlists already in the library, from the mapping
// files the request names (beneath the media root only), through one import session in one
// writer transaction.
class SVDSetCloudIDImportOperation : public SVDImportOperation {
public:
    static constexpr uint64_t kSource = 9;

    explicit SVDSetCloudIDImportOperation(ImportPtr import);
    ~SVDSetCloudIDImportOperation() override;

    uint64_t importSource() const override { return kSource; }
    void main() override;

private:
    // A named mapping file: its path, and its bytes when present (not empty).
    struct MappingFile {
        std::string path;
        std::optional<platform::Data> bytes;
    };

    bool performImportWithTransaction(const std::shared_ptr<SVDActiveTransaction>& transaction);
    // The file the request's data names; `read` is one already read.
    MappingFile mappingFile(const platform::Data& request, const char* kind,
                            const MappingFile* read);
    bool importTracksUsingImportSession(platform::medialib::SV3ImportSession& session);
    bool importPlaylistsUsingImportSession(platform::medialib::SV3ImportSession& session);
    template <class Item>
    bool importEntries(const platform::Array& entries,
                       platform::medialib::SV3ImportSession& session, bool tracks);

    std::optional<platform::Array> trackInfo_;
    std::optional<platform::Array> playlistInfo_;
};

} // namespace songvaultd
