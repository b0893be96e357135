#pragma once

#include "platform/medialib/sync/QMPPlaylist.h"
#include "songlibrary/Daemon/Import/SVDProtoSyncImportItem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace songvaultd {

// A playlist of a sync stream, answered by property key through the playlist key table. Its
// persistent id is the library's sync id for its identifier; its members are the sync ids of
// the tracks the library knows, in the playlist's order.
class SVDProtoSyncContainerImportItem : public SVDProtoSyncImportItem {
public:
    using Playlist = std::shared_ptr<platform::medialib::QMPPlaylist>;

    SVDProtoSyncContainerImportItem(Library library, Identifier identifier, Playlist playlist,
                                    bool serverImport, SharedLibraryIDs ids = nullptr);
    ~SVDProtoSyncContainerImportItem() override;

    platform::medialib::SV3ImportValue
    getStringValue(platform::medialib::SVImportPropertyKey key) const override;
    int64_t getIntegerValue(platform::medialib::SVImportPropertyKey key) const override;
    float getFloatValue(platform::medialib::SVImportPropertyKey key) const override;
    platform::medialib::SV3CPPDataRef
    getDataValue(platform::medialib::SVImportPropertyKey key) const override;
    bool hasValue(platform::medialib::SVImportPropertyKey key) const override;
    std::string getDescription() const override;
    std::vector<platform::medialib::SV3PredicatePtr> getDeduplicationPredicates() const override;

    const Playlist& playlist() const { return playlist_; }
    const std::shared_ptr<platform::medialib::QMPSmartPlaylistInfo>& smartInfo() const {
        return smartInfo_;
    }
    const std::vector<int64_t>& trackSyncIds() const { return trackSyncIds_; }
    // The library's sync id for the identifier when it has one, else the persistent id.
    int64_t syncIdentifier() const;

private:
    const Playlist playlist_;
    std::shared_ptr<platform::medialib::QMPSmartPlaylistInfo> smartInfo_;
    std::vector<int64_t> trackSyncIds_;
};

} // namespace songvaultd
