/*
 * Takes a list of downloaded files into the library: location, lyrics, artwork and savant data for
 * tracks, artwork for containers. run walks the list and sends each entry by its entity type to
 * processTrackAsset or processContainerAsset, which share processArtwork for pictures. Files are
 * opened through SVDDownloadedAssetFile against mediaRoot_, and opened() decides whether a step
 * goes on. Calls that take the connection work inside the operation's transaction, and the flag
 * run gives to finishWith decides whether an own transaction is committed or rolled back.
 */
#include "songlibrary/Daemon/operations/SVDProcessDownloadedAssetsOperation.h"

#include "platform/dispatch/Clock.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Utf8.h"
#include "platform/medialib/SV3Artwork.h"
#include "platform/medialib/SV3ChapterTableReader.h"
#include "platform/medialib/SV3ComparisonPredicate.h"
#include "platform/medialib/SV3Container.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3EntityProperties.h"
#include "platform/medialib/SV3Track.h"
#include "platform/medialib/SVDatabaseOperationKeys.h"
#include "platform/medialib/SVLog.h"
#include "songlibrary/Daemon/operations/SVDDownloadedAssetFile.h"
#include "songlibrary/Daemon/operations/SVDEmbeddedLyrics.h"
#include "songlibrary/Daemon/service/SVDEnvironment.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace songvaultd {

using platform::Dictionary;
using platform::Error;
using platform::Value;
namespace medialib = platform::medialib;
namespace keys = platform::medialib;

namespace {

constexpr int64_t kEntityTypeTrack = 0;
constexpr int64_t kEntityTypeContainer = 1;
constexpr int64_t kArtworkTypeTrack = 1;
constexpr int64_t kArtworkTypeChapter = 3;
constexpr int64_t kArtworkTypeContainer = 5;
constexpr int64_t kOwnArtworkSource = 300;
constexpr int64_t kContainerMediaType = 8;
// Lyrics and recommendation files are small; a larger one is not read.
constexpr uint64_t kLargestTextFileSize = 10485760;

const platform::log::Logger& assetLog() {
    return medialib::SVLogForCategory(medialib::SVLogCategoryWriter);
}

// An empty path counts as an absent one, so callers skip that step without trying to open it.
std::optional<std::string> pathOf(const Dictionary& asset, const char* key) {
    const auto* path = platform::get<std::string>(asset, key);
    return path && !path->empty() ? std::optional<std::string>(*path) : std::nullopt;
}

// "%@-%.f" of the artwork path and the chapter's start in milliseconds.
std::string chapterArtworkPath(const std::string& artworkPath, double seconds) {
    char suffix[64];
    // The start is printed without decimals: artwork path "art" and a chapter at 83.5 seconds give
    // "art-83500". A chapter's file must carry exactly this name to be found.
    std::snprintf(suffix, sizeof suffix, "-%.f", seconds * 1000);
    return artworkPath + suffix;
}

} // namespace

SVDProcessDownloadedAssetsOperation::SVDProcessDownloadedAssetsOperation(LibraryPtr library,
                                                                         SVDSongvaultWriter* writer)
    : SVDDatabaseOperation(std::move(library), writer), mediaRoot_(kSVDMediaRoot) {
    // Asset processing yields to more urgent work.
    setQualityOfService(platform::dispatch::QoS::Utility);
}

// The table is indexed by source minus one: 2 gives 200, while 1 and 3 both give 300. Anything
// outside 1 to 6 gives 0, including the 0 that run falls back to when the request names no source.
int64_t SVDProcessDownloadedAssetsOperation::artworkSourceFromTrackSource(int64_t trackSource) {
    constexpr int64_t kSources[] = {300, 200, 300, 400, 500, 600};
    return trackSource >= 1 && trackSource <= 6 ? kSources[trackSource - 1] : 0;
}

double SVDProcessDownloadedAssetsOperation::videoSnapshotTimeForMediaType(int64_t mediaType) {
    return mediaType == 512 || mediaType == 8192 ? 105.0 : 0.0;
}

void SVDProcessDownloadedAssetsOperation::run(Connection& connection) {
    // The dereference relies on main calling run only after verifyAttributes has refused a request
    // without attributes.
    const auto& attributes = *this->attributes();
    const int64_t source =
        platform::getOr<int64_t>(attributes, keys::SVDatabaseOperationAttributeTrackSourceKey, 0);
    const auto* assets = platform::get<platform::Array>(
        attributes, keys::SVDatabaseOperationAttributeDownloadedAssetsListKey);
    const size_t count = assets ? assets->size() : 0;
    assetLog().notice("[SVDProcessDownloadedAssetsOperation] Beginning process assets operation "
                      "with source %d (%lu downloads)",
                      int(source), (unsigned long)count);
    const auto started = std::chrono::steady_clock::now();
    bool success = false;
    for (size_t i = 0; i < count; ++i) {
        const auto& entry = (*assets)[i];
        // An entry that is no dictionary is treated as an empty one: it has no entity type, ends
        // in the unknown branch below, and the loop goes on.
        const Dictionary asset = entry.isDictionary() ? entry.asDictionary() : Dictionary{};
        assetLog().notice("[SVDProcessDownloadedAssetsOperation] Processing asset download: "
                          "%{public}@",
                          entry.description());
        // Read without a default, because 0 is the track type: with a default of 0 a missing type
        // would be handled as a track.
        const auto type = platform::get<int64_t>(
            asset, keys::SVDatabaseOperationAttributeDownloadedAssetEntityTypeKey);
        if (type == kEntityTypeTrack)
            success = processTrackAsset(asset, source, connection);
        else if (type == kEntityTypeContainer)
            success = processContainerAsset(asset, connection);
        else
            assetLog().notice("[SVDProcessDownloadedAssetsOperation] got unknown entity type. "
                              "attrs=%{public}@",
                              entry.description());
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    assetLog().notice("[SVDProcessDownloadedAssetsOperation] Process assets operation "
                      "success=%d in %.3f seconds",
                      int(success), seconds);
    // A failure carries no error here, so its cause is found in the log alone. An empty or missing
    // list also ends as a failure, since the flag starts false.
    finishWith(success, std::nullopt);
}

bool SVDProcessDownloadedAssetsOperation::opened(const SVDDownloadedAssetFile& file,
                                                 const std::string& path) {
    // insert reports true only for a path not yet in the set, so a refused path is logged once per
    // operation however often it is tried. A merely missing file is not logged here, though both
    // return false.
    if (file.refused() && refusedPaths_.insert(path).second)
        assetLog().error("[SVDProcessDownloadedAssetsOperation] Ignoring %{public}@: not a file "
                         "beneath the media root",
                         path);
    return file.exists();
}

bool SVDProcessDownloadedAssetsOperation::processTrackAsset(const Dictionary& asset, int64_t source,
                                                            Connection& c) {
    const int64_t id = platform::getOr<int64_t>(
        asset, keys::SVDatabaseOperationAttributeDownloadedAssetPersistentIdKey, 0);
    medialib::SV3Track track(id, library());
    // Read once, before anything is written, and handed on to the artwork and savant steps, which
    // therefore see the values as they were before this asset.
    const Dictionary values = track.getValuesForProperties(
        {medialib::SV3TrackPropertyChapterData, medialib::SV3TrackPropertyMediaType,
         medialib::SV3TrackPropertyGlobalID, medialib::SV3TrackPropertyPendingSavantChecksum,
         medialib::SV3TrackPropertyLyricsPendingChecksum, medialib::SV3TrackPropertyLyricsChecksum},
        c);
    const int64_t pendingLyrics =
        platform::getOr<int64_t>(values, medialib::SV3TrackPropertyLyricsPendingChecksum, 0);
    const int64_t lyricsChecksum =
        platform::getOr<int64_t>(values, medialib::SV3TrackPropertyLyricsChecksum, 0);

    std::optional<std::string> lyrics;
    // Lyrics from a separate file win: the tags of the media file are looked at only when this
    // yields nothing.
    if (const auto path =
            pathOf(asset, keys::SVDatabaseOperationAttributeDownloadedAssetLyricsPathKey))
        lyrics = lyricsFromFile(id, *path);

    if (const auto path =
            pathOf(asset, keys::SVDatabaseOperationAttributeDownloadedAssetTrackPathKey)) {
        SVDDownloadedAssetFile media(mediaRoot_, *path);
        if (opened(media, *path)) {
            track.populateLocationPropertiesWithPath(
                media.hostPath(),
                platform::getOr<int64_t>(
                    asset, keys::SVDatabaseOperationAttributeDownloadedAssetProtectionTypeKey, 0),
                c);
            // Differing checksums mean the stored lyrics are out of date: pending 7 against stored
            // 5 reads the tags, 7 against 7 leaves them alone.
            if (pendingLyrics != lyricsChecksum && !lyrics) {
                assetLog().notice("[SVDProcessDownloadedAssetsOperation] extracting new lyrics "
                                  "for track: %lld from the asset",
                                  (long long)id);
                lyrics = SVDEmbeddedLyrics::lyricsOfFile(media.fd());
            }
        }
    }

    // Text and checksum are written together, so the pending checksum becomes the stored one and a
    // later run with the same pending value does not read the tags again. When no lyrics were
    // found the stored checksum stays, and a later run can look once more.
    if (lyrics)
        track.setValuesForProperties(
            {Value(pendingLyrics), Value(*lyrics)},
            {medialib::SV3TrackPropertyLyricsChecksum, medialib::SV3TrackPropertyLyrics}, c);
    else
        assetLog().notice("[SVDProcessDownloadedAssetsOperation] track: %lld has no lyrics",
                          (long long)id);

    if (const auto path =
            pathOf(asset, keys::SVDatabaseOperationAttributeDownloadedAssetArtworkPathKey)) {
        // Opened here only to see whether it exists; processArtwork opens files itself by path.
        // Without this file the chapter pictures and the video snapshot are skipped as well.
        SVDDownloadedAssetFile artwork(mediaRoot_, *path);
        if (opened(artwork, *path))
            processTrackArtwork(id, values, *path, source, c);
    }

    // Of the steps in this method only this one can turn the result false; lyrics or artwork that
    // could not be read leave it true.
    if (const auto path =
            pathOf(asset, keys::SVDatabaseOperationAttributeDownloadedAssetSavantDataPathKey))
        return processSavantFile(id, values, *path, c);
    return true;
}

std::optional<std::string>
SVDProcessDownloadedAssetsOperation::lyricsFromFile(int64_t persistentID, const std::string& path) {
    SVDDownloadedAssetFile file(mediaRoot_, path);
    if (!opened(file, path))
        return std::nullopt;
    std::optional<std::string> text;
    std::string error = "(null)";
    // None comes back when the file cannot be read or exceeds the limit: 10485760 bytes are read,
    // 10485761 are not. On success the log line shows the error as "(null)".
    const auto bytes = file.contents(kLargestTextFileSize);
    if (!bytes)
        error = "the file could not be read";
    else if (!platform::isValidUtf8(
                 std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())))
        error = "the file is not UTF-8 text";
    else
        text = std::string(bytes->begin(), bytes->end());
    assetLog().notice("[SVDProcessDownloadedAssetsOperation] extracted lyrics for track: %lld from "
                      "%{public}@ with error %{public}@",
                      (long long)persistentID, path, error);
    return text;
}

void SVDProcessDownloadedAssetsOperation::processTrackArtwork(int64_t persistentID,
                                                              const Dictionary& values,
                                                              const std::string& artworkPath,
                                                              int64_t source, Connection& c) {
    const int64_t mediaType =
        platform::getOr<int64_t>(values, medialib::SV3TrackPropertyMediaType, 0);
    const int64_t sourceType = artworkSourceFromTrackSource(source);
    const auto token = medialib::SV3Artwork::tokenForSource(
        *library(), persistentID, kEntityTypeTrack, kArtworkTypeTrack, sourceType);
    // Chapters have files and tokens of their own, so they are handled even when the track itself
    // has no token. A chapter whose file is missing fails alone and the enumeration goes on.
    if (const auto* chapters =
            platform::get<platform::Data>(values, medialib::SV3TrackPropertyChapterData))
        medialib::SV3ChapterTableReader(*chapters).enumerateChapterStartTimes([&](double seconds) {
            processArtwork(chapterArtworkPath(artworkPath, seconds),
                           medialib::SV3ArtworkTokenForChapterArtwork(persistentID, seconds),
                           kArtworkTypeChapter, mediaType, kOwnArtworkSource, c);
        });
    if (token)
        processArtwork(artworkPath, *token, kArtworkTypeTrack, mediaType, sourceType, c);
    else
        assetLog().notice("[SVDProcessDownloadedAssetsOperation] No artwork token - skiping");
    medialib::SV3Track track(persistentID, library());
    if (track.needsVideoSnapshot())
        track.createVideoSnapshotAtTime(videoSnapshotTimeForMediaType(mediaType));
}

// Every return here is true: a container without artwork path, file, match in the library or token
// is skipped and does not fail the operation, nor does an import that returns false.
bool SVDProcessDownloadedAssetsOperation::processContainerAsset(const Dictionary& asset,
                                                                Connection& c) {
    const auto path =
        pathOf(asset, keys::SVDatabaseOperationAttributeDownloadedAssetArtworkPathKey);
    if (!path)
        return true;
    {
        // This scope closes the file again before the lookups; processArtwork opens it anew by
        // path.
        SVDDownloadedAssetFile artwork(mediaRoot_, *path);
        if (!opened(artwork, *path))
            return true;
    }
    const int64_t id = platform::getOr<int64_t>(
        asset, keys::SVDatabaseOperationAttributeDownloadedAssetPersistentIdKey, 0);
    const auto container = medialib::SV3Container::anyInLibrary(
        library(), medialib::SV3ComparisonPredicate::predicateWithPropertyEqualToInt64(
                       medialib::SV3ContainerPropertyContainerPersistentId, id));
    if (!container) {
        assetLog().notice("[SVDProcessDownloadedAssetsOperation] failed to find container with "
                          "pid %lld - skipping",
                          (long long)id);
        return true;
    }
    const auto token = medialib::SV3Artwork::tokenForSource(
        *library(), *container, kEntityTypeContainer, kArtworkTypeContainer, kOwnArtworkSource);
    if (!token)
        assetLog().notice("[SVDProcessDownloadedAssetsOperation] No artwork token - skiping");
    else
        processArtwork(*path, *token, kArtworkTypeContainer, kContainerMediaType, kOwnArtworkSource,
                       c);
    return true;
}

bool SVDProcessDownloadedAssetsOperation::processArtwork(const std::string& path,
                                                         const std::string& token,
                                                         int64_t artworkType, int64_t mediaType,
                                                         int64_t sourceType, Connection& c) {
    // An original already stored for the token wins: the downloaded file is not opened, and the
    // stored one is passed on for import instead.
    if (medialib::SV3ArtworkHasOriginalArtwork(*library(), token)) {
        assetLog().notice("[SVDProcessDownloadedAssetsOperation] Artwork already exists on disk, "
                          "checking database consistency (artworkToken: %{public}@)",
                          token);
        return medialib::SV3Artwork::importExistingOriginalArtwork(*library(), token, artworkType,
                                                                   sourceType, mediaType, c);
    }
    SVDDownloadedAssetFile file(mediaRoot_, path);
    const auto size = opened(file, path) ? file.size() : std::nullopt;
    // One branch serves two cases: a file that would not open reports its own error number, while
    // one that opened but could not be measured has openError 0 and reports EIO.
    if (!size) {
        assetLog().error("[SVDProcessDownloadedAssetsOperation] Could not read file attributes "
                         "for %{public}@: %{public}@",
                         path,
                         std::string(std::strerror(file.openError() ? file.openError() : EIO)));
        return false;
    }
    // A file of exactly the limit is still accepted. The check comes before the import, so a
    // larger file is not handed over.
    if (*size > kLargestArtworkFileSize) {
        assetLog().error("[SVDProcessDownloadedAssetsOperation] Artwork file too big: %llu bytes. "
                         "Discarding.",
                         (unsigned long long)*size);
        return false;
    }
    // Imports from the descriptor just measured, not from the path, so the size check concerns the
    // same file even if the path is replaced in between.
    const bool imported = medialib::SV3Artwork::importOriginalArtworkFromDescriptor(
        *library(), file.fd(), token, artworkType, sourceType, mediaType, c);
    if (!imported)
        assetLog().error("[SVDProcessDownloadedAssetsOperation] Failed to insert new artwork for "
                         "token: %{public}@",
                         token);
    return imported;
}

// Returns false only when a database write reports failure. A missing file, a track without a
// globalID or data that cannot be parsed is skipped with true, so it does not undo the other work
// of the transaction.
bool SVDProcessDownloadedAssetsOperation::processSavantFile(int64_t persistentID,
                                                            const Dictionary& values,
                                                            const std::string& path,
                                                            Connection& c) {
    SVDDownloadedAssetFile file(mediaRoot_, path);
    if (!opened(file, path))
        return true;
    const auto* globalID = platform::get<std::string>(values, medialib::SV3TrackPropertyGlobalID);
    if (!globalID || globalID->empty()) {
        assetLog().notice("[SVDProcessDownloadedAssetsOperation] No savant id in data for track "
                          "%lld - skiping",
                          (long long)persistentID);
        return true;
    }
    // A file that cannot be read or is too large becomes a failed result, so the check below
    // handles it together with data that does not parse.
    const auto bytes = file.contents(kLargestTextFileSize);
    const auto plist = bytes ? platform::readPropertyList(*bytes)
                             : platform::Result<Value>(Error("SVDProcessDownloadedAssets", 0));
    if (!plist.ok() || !plist->isDictionary()) {
        assetLog().notice("[SVDProcessDownloadedAssetsOperation] failed to parse savant data for "
                          "track %lld - skiping",
                          (long long)persistentID);
        return true;
    }
    return processSavantPlist(
        plist->asDictionary(), *globalID,
        platform::getOr<int64_t>(values, medialib::SV3TrackPropertyPendingSavantChecksum, 0), c);
}

bool SVDProcessDownloadedAssetsOperation::processSavantPlist(const Dictionary& plist,
                                                             const std::string& savantID,
                                                             int64_t checksum, Connection& c) {
    const auto entry = [&plist](const char* key, const char* unhandled) -> const platform::Data* {
        auto it = plist.find(key);
        if (it == plist.end())
            return nullptr;
        // A value of the wrong kind is logged and then treated like a missing key: its table is
        // left alone and the other entry is still handled.
        if (!it->second.isData())
            assetLog().notice(unhandled, it->second.description());
        return it->second.isData() ? &it->second.asData() : nullptr;
    };
    const auto* metadata = entry("savant_metadata", "[SVDProcessDownloadedAssetsOperation] "
                                                    "Unhandled savant metadata format: %{public}@");
    const auto* similarities =
        entry("savant_similarities", "[SVDProcessDownloadedAssetsOperation] Unhandled savant "
                                     "similarities format: %{public}@");
    // The text is read as a base 10 integer, "12345" as 12345, and serves as the savant_id in each
    // statement below.
    const Value id(int64_t(std::strtoll(savantID.c_str(), nullptr, 10)));
    bool result = true;
    if (metadata) {
        Error error;
        // OR REPLACE lets a repeated download overwrite a row that clashes on a unique key, where
        // a plain insert would fail.
        result = c.executeUpdate(
            "INSERT OR REPLACE INTO savant_metadata (savant_id, checksum, data) VALUES (?, ?, ?);",
            {id, Value(checksum), Value(*metadata)}, &error);
        if (result) {
            // Runs only after the data is stored, so a failed insert leaves the checksum
            // untouched. Every item_extra row with this savant_id is changed, not just that of the
            // track being processed.
            result = c.executeUpdate(
                "UPDATE item_extra SET pending_savant_checksum = ? WHERE savant_id = ?;",
                {Value(checksum), id}, &error);
            if (!result)
                assetLog().error("[SVDProcessDownloadedAssetsOperation] failed to update savant "
                                 "checksum. err=%{public}@",
                                 error);
        } else {
            assetLog().error("[SVDProcessDownloadedAssetsOperation] failed to update savant "
                             "metadata. err=%{public}@",
                             error);
        }
    }
    if (similarities) {
        Error error;
        result = c.executeUpdate(
            "INSERT OR REPLACE INTO savant_similarities (savant_id, data) VALUES (?, ?);",
            {id, Value(*similarities)}, &error);
        if (!result)
            assetLog().error("[SVDProcessDownloadedAssetsOperation] failed to update savant "
                             "similarities. err=%{public}@",
                             error);
    }
    // Still true when the list holds neither entry, in which case nothing was written.
    return result;
}

} // namespace songvaultd
