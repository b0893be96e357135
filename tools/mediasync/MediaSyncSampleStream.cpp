#include "tools/mediasync/MediaSyncSampleStream.h"

#include "platform/medialib/sync/QMPMediaSyncFrame.h"

#include <algorithm>

namespace mediasync {

using namespace platform::medialib;

namespace {

constexpr int32_t kHeaderPackage = 2;
constexpr int32_t kErrorPackage = 3;
constexpr int32_t kOperationPackage = 4;
constexpr int32_t kInsert = 1;
constexpr int32_t kMediaItemObject = 6;
constexpr int32_t kPlaylistObject = 7;
constexpr int64_t kFirstTrackSyncId = 1000;
constexpr int64_t kFirstPlaylistSyncId = 500000;
constexpr uint32_t kPlaylistMembers = 10;

std::shared_ptr<QMPObjectIdentifier> identifier(int32_t type, const std::string& library,
                                                int64_t id) {
    auto entry = std::make_shared<QMPLibraryIdentifier>();
    entry->setLibraryName(library);
    entry->setLibraryId(id);
    auto object = std::make_shared<QMPObjectIdentifier>();
    object->setMediaObjectType(type);
    object->addLibraryIdentifiers(entry);
    return object;
}

std::shared_ptr<QMPMediaItem> track(uint32_t i) {
    auto artist = std::make_shared<QMPArtist>();
    artist->setName("Artist " + std::to_string(i % 50));
    auto album = std::make_shared<QMPAlbum>();
    album->setName("Album " + std::to_string(i / 12));
    album->setArtist(artist);
    auto song = std::make_shared<QMPSong>();
    song->setTrackNumber(int32_t(i % 12) + 1);
    song->setAlbum(album);
    song->setArtist(artist);
    auto item = std::make_shared<QMPMediaItem>();
    item->setMediaType(1);
    item->setTitle("Track " + std::to_string(i));
    item->setDuration(180000 + int64_t(i));
    item->setStoreId(int64_t(i) + 1);
    item->setSong(song);
    return item;
}

std::shared_ptr<QMPMediaSyncPackage> operation(std::shared_ptr<QMPSyncOperation> op) {
    auto package = std::make_shared<QMPMediaSyncPackage>();
    package->setType(kOperationPackage);
    package->setSyncOperation(std::move(op));
    return package;
}

} // namespace

std::vector<std::shared_ptr<QMPMediaSyncPackage>>
makeMediaSyncSamplePackages(const MediaSyncSample& sample) {
    std::vector<std::shared_ptr<QMPMediaSyncPackage>> packages;
    const uint32_t total = uint32_t(sample.header) + sample.tracks + sample.playlists +
                           uint32_t(bool(sample.errorCode));
    if (sample.header) {
        auto header = std::make_shared<QMPSyncHeader>();
        header->setTotalPackages(total);
        header->setSyncType(sample.resetSync ? 1 : 0);
        auto package = std::make_shared<QMPMediaSyncPackage>();
        package->setType(kHeaderPackage);
        package->setHeader(header);
        packages.push_back(package);
    }
    for (uint32_t i = 0; i < sample.tracks; ++i) {
        auto op = std::make_shared<QMPSyncOperation>();
        op->setOperationType(kInsert);
        op->setStarfoldId(identifier(kMediaItemObject, sample.syncLibrary, kFirstTrackSyncId + i));
        op->setMediaItem(track(i));
        packages.push_back(operation(op));
    }
    for (uint32_t j = 0; j < sample.playlists; ++j) {
        auto playlist = std::make_shared<QMPPlaylist>();
        playlist->setName("Playlist " + std::to_string(j));
        playlist->clearItems();
        for (uint32_t i = 0; i < std::min(sample.tracks, kPlaylistMembers); ++i)
            playlist->addItems(
                identifier(kMediaItemObject, sample.syncLibrary, kFirstTrackSyncId + i));
        auto op = std::make_shared<QMPSyncOperation>();
        op->setOperationType(kInsert);
        op->setStarfoldId(
            identifier(kPlaylistObject, sample.syncLibrary, kFirstPlaylistSyncId + j));
        op->setPlaylist(playlist);
        packages.push_back(operation(op));
    }
    if (sample.errorCode) {
        auto error = std::make_shared<QMPSyncError>();
        error->setErrorCode(*sample.errorCode);
        error->setErrorDescription(std::string("sample error"));
        auto package = std::make_shared<QMPMediaSyncPackage>();
        package->setType(kErrorPackage);
        package->setError(error);
        packages.push_back(package);
    }
    if (sample.last && !packages.empty())
        packages.back()->setLastPackage(true);
    return packages;
}

platform::Data
makeMediaSyncStream(const std::vector<std::shared_ptr<QMPMediaSyncPackage>>& packages) {
    platform::Data stream;
    for (const auto& package : packages)
        QMPAppendMediaSyncFrame(stream, *package);
    return stream;
}

} // namespace mediasync
