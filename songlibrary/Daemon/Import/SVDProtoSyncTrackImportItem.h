/*
 * Declares the import item that wraps one media item message and answers the import's questions
 * about it by property key. The message's parts are unpacked once, at construction, and the key
 * table's functions read them through the public accessors below. There are no setters, so parts
 * and sync id stay as the constructor left them.
 */
#pragma once

#include "platform/medialib/sync/QMPMediaItem.h"
#include "songlibrary/Daemon/Import/SVDProtoSyncImportItem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace songvaultd {

// A track of a sync stream: the media item message, answered by property key through the
// track key table. A part the message lacks answers no value.
class SVDProtoSyncTrackImportItem : public SVDProtoSyncImportItem {
public:
    using MediaItem = std::shared_ptr<platform::medialib::QMPMediaItem>;

    // A null media item is accepted: the parts stay null and keys read from the message have no
    // value.
    SVDProtoSyncTrackImportItem(Library library, Identifier identifier, MediaItem mediaItem,
                                bool serverImport, SharedLibraryIDs ids = nullptr);
    ~SVDProtoSyncTrackImportItem() override;

    platform::medialib::SV3ImportValue
    getStringValue(platform::medialib::SVImportPropertyKey key) const override;
    // Returns 0 for an absent field too, so ask hasValue when the difference matters.
    int64_t getIntegerValue(platform::medialib::SVImportPropertyKey key) const override;
    float getFloatValue(platform::medialib::SVImportPropertyKey key) const override;
    platform::medialib::SV3CPPDataRef
    getDataValue(platform::medialib::SVImportPropertyKey key) const override;
    bool hasValue(platform::medialib::SVImportPropertyKey key) const override;
    std::string getDescription() const override;
    // The result is indexed by the SV3SourceIdentifier constants, with 0 in a slot that has no id.
    // The flag pointer may be null.
    std::vector<int64_t> getSourceIdentifiers(bool* fromSyncStream) const override;
    std::vector<platform::medialib::SV3PredicatePtr> getDeduplicationPredicates() const override;

    // This and the part accessors below may return null; test the pointer before reading a field.
    const MediaItem& mediaItem() const { return mediaItem_; }
    const std::shared_ptr<platform::medialib::QMPSong>& song() const { return song_; }
    const std::shared_ptr<platform::medialib::QMPMovie>& movie() const { return movie_; }
    const std::shared_ptr<platform::medialib::QMPTVShow>& tvShow() const { return tvShow_; }
    const std::shared_ptr<platform::medialib::QMPPodcast>& podcast() const { return podcast_; }
    const std::shared_ptr<platform::medialib::QMPAlbum>& album() const { return album_; }
    const std::shared_ptr<platform::medialib::QMPArtist>& artist() const { return artist_; }
    const std::shared_ptr<platform::medialib::QMPComposer>& composer() const { return composer_; }
    const std::shared_ptr<platform::medialib::QMPPlaybackInfo>& playbackInfo() const {
        return playbackInfo_;
    }
    const std::shared_ptr<platform::medialib::QMPGenre>& genre() const { return genre_; }
    // The library's sync id for the item's object identifier, 0 when it has none.
    int64_t syncId() const { return syncId_; }

private:
    void unpackParts();

    // The pointer is const, so the item cannot switch to another message and leave the cached
    // parts behind.
    const MediaItem mediaItem_;
    std::shared_ptr<platform::medialib::QMPSong> song_;
    std::shared_ptr<platform::medialib::QMPMovie> movie_;
    std::shared_ptr<platform::medialib::QMPTVShow> tvShow_;
    std::shared_ptr<platform::medialib::QMPPodcast> podcast_;
    std::shared_ptr<platform::medialib::QMPAlbum> album_;
    std::shared_ptr<platform::medialib::QMPArtist> artist_;
    std::shared_ptr<platform::medialib::QMPComposer> composer_;
    std::shared_ptr<platform::medialib::QMPPlaybackInfo> playbackInfo_;
    std::shared_ptr<platform::medialib::QMPGenre> genre_;
    int64_t syncId_ = 0;
};

} // namespace songvaultd
