/*
 * Reads up to two property lists named by the request and writes the cloud ids in them onto tracks
 * and playlists. main runs the work in one writer transaction; inside it the files are read first,
 * then the track list is decoded, an import session is begun, and tracks go through before
 * playlists. Both phases share one entry loop and differ in item type and session call. trackInfo_
 * and playlistInfo_ carry the entries of a phase, so each must be filled before its import method
 * is called, and it is reset once that phase succeeds.
 */
#include "songlibrary/Daemon/Import/SVDSetCloudIDImportOperation.h"

#include "platform/dispatch/Clock.h"
#include "platform/foundation/PropertyList.h"
#include "platform/medialib/SV3ImportSession.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/medialib/SVLog.h"
#include "songlibrary/Daemon/Import/SVDImportMediaFile.h"
#include "songlibrary/Daemon/Import/SVDServiceDatabaseImport.h"
#include "songlibrary/Daemon/Import/SVDSetCloudIDContainerImportItem.h"
#include "songlibrary/Daemon/Import/SVDSetCloudIDTrackImportItem.h"
#include "songlibrary/Daemon/writer/SVDActiveTransaction.h"

#include <chrono>

namespace songvaultd {

namespace pm = platform::medialib;

namespace {

constexpr int kMappingSessionSource = 0;

const platform::log::Logger& importLog() {
    return pm::SVLogForCategory(pm::SVLogCategoryImport);
}

const platform::log::Logger& generalLog() {
    return pm::SVLogForCategory(pm::SVLogCategoryGeneral);
}

// The array under the key of a decoded dictionary, or none.
std::optional<platform::Array> arrayUnder(const platform::Value& plist, const char* key) {
    if (!plist.isDictionary())
        return std::nullopt;
    // A missing key and a value of another type give the same none, which the import methods treat
    // like an empty list.
    const auto found = plist.asDictionary().find(key);
    if (found == plist.asDictionary().end() || !found->second.isArray())
        return std::nullopt;
    return found->second.asArray();
}

} // namespace

SVDSetCloudIDImportOperation::SVDSetCloudIDImportOperation(ImportPtr import)
    : SVDImportOperation(std::move(import)) {}

SVDSetCloudIDImportOperation::~SVDSetCloudIDImportOperation() = default;

void SVDSetCloudIDImportOperation::main() {
    runInOneWriterTransaction("SVDSetCloudIDImportOperation",
                              [this](const std::shared_ptr<SVDActiveTransaction>& t) {
                                  return performImportWithTransaction(t);
                              });
}

// Turns the request's raw bytes into a path and loads that file. An empty request gives an empty
// path and no bytes, and nothing is logged. A file that is missing, unreadable or empty also ends
// without bytes but keeps its path, which performImportWithTransaction compares later.
SVDSetCloudIDImportOperation::MappingFile
SVDSetCloudIDImportOperation::mappingFile(const platform::Data& request, const char* kind,
                                          const MappingFile* read) {
    MappingFile file;
    file.path.assign(request.begin(), request.end());
    if (file.path.empty())
        return file;
    std::string reason;
    // One file named twice is read once.
    auto bytes = read && read->path == file.path ? read->bytes
                                                 : SVDImportMediaFile::read(file.path, &reason);
    // A missing file is an ordinary case and gets no error line, just the notice below with 0
    // bytes. When the earlier read is reused, reason stays empty, so a failure already reported
    // for that path is not reported twice.
    if (!bytes && !reason.empty() && reason != "No such file or directory")
        importLog().error(
            "[SVDSetCloudIDImportOperation] ignoring %{public}@ data at %@: %{public}@",
            std::string(kind), file.path, reason);
    const unsigned long long size = bytes ? bytes->size() : 0;
    generalLog().notice("Importing %llu bytes of %{public}@ data from: %@", size, std::string(kind),
                        file.path);
    if (size != 0)
        file.bytes = std::move(bytes);
    return file;
}

// False means the import failed; having nothing to do is a success. A track list that cannot be
// decoded fails it before a session exists, while a broken playlist list still lets the finished
// tracks be committed.
bool SVDSetCloudIDImportOperation::performImportWithTransaction(
    const std::shared_ptr<SVDActiveTransaction>& transaction) {
    const MappingFile tracks = mappingFile(import()->trackData, "track", nullptr);
    const MappingFile playlists = mappingFile(import()->playlistData, "playlist", &tracks);
    if (!tracks.bytes && !playlists.bytes) {
        importLog().debug("[SVDSetCloudIDImportOperation] No track data or playlist data to "
                          "import, finishing import operation...");
        return true;
    }
    std::optional<platform::Value> trackPlist;
    if (tracks.bytes) {
        auto decoded = platform::readPropertyList(*tracks.bytes);
        if (!decoded.ok()) {
            importLog().error("[SVDSetCloudIDImportOperation] Failed to deserialize track plist "
                              "with error: %{public}@",
                              decoded.error().description());
            return false;
        }
        trackPlist = std::move(decoded.value());
        // trackPlist is kept after this, because the same file may hold the playlists too.
        trackInfo_ = arrayUnder(*trackPlist, "tracks");
    }
    pm::SV3ImportSession session(import()->library(), *transaction->connection(),
                                 kMappingSessionSource);
    // The count covers tracks alone, as a separate playlist file is not decoded yet; without a
    // "tracks" array it is 0.
    if (!session.begin(static_cast<uint32_t>(trackInfo_ ? trackInfo_->size() : 0), false)) {
        importLog().error("[SVDSetCloudIDImportOperation] Failed to begin import session");
        return false;
    }
    importLog().debug("[SVDSetCloudIDImportOperation] Importing track data");
    if (!importTracksUsingImportSession(session)) {
        importLog().error("[SVDSetCloudIDImportOperation] Failed to import track data.");
        return false;
    }
    trackInfo_.reset();
    std::optional<platform::Value> playlistPlist;
    // With one path for both, the decoded list is moved over instead of being parsed again. The
    // paths cannot both be empty here, since at least one file had bytes.
    if (playlists.path == tracks.path) {
        playlistPlist = std::move(trackPlist);
    } else if (playlists.bytes) {
        auto decoded = platform::readPropertyList(*playlists.bytes);
        if (decoded.ok()) {
            playlistPlist = std::move(decoded.value());
        } else {
            importLog().error("[SVDSetCloudIDImportOperation] Failed to deserialize playlist "
                              "plist with error: %{public}@",
                              decoded.error().description());
            // The track updates stay, with their revisions.
            if (!session.finish()) {
                importLog().error(
                    "[SVDSetCloudIDImportOperation] Failed to commit the import session changes");
                return false;
            }
            return true;
        }
    }
    if (playlistPlist)
        playlistInfo_ = arrayUnder(*playlistPlist, "playlists");
    importLog().debug("[SVDSetCloudIDImportOperation] Importing playlist data");
    if (!importPlaylistsUsingImportSession(session)) {
        importLog().error("[SVDSetCloudIDImportOperation] Failed to import playlist data.");
        return false;
    }
    playlistInfo_.reset();
    if (!session.finish()) {
        importLog().error(
            "[SVDSetCloudIDImportOperation] Failed to commit the import session changes");
        return false;
    }
    return true;
}

bool SVDSetCloudIDImportOperation::importTracksUsingImportSession(pm::SV3ImportSession& session) {
    // An absent or empty list is logged at error level but is no failure, so a request with
    // playlists alone still reaches the playlist phase.
    if (!trackInfo_ || trackInfo_->empty()) {
        importLog().error("[SVDSetCloudIDImportOperation] No tracks in cloud-id mapping payload, "
                          "skipping track import.");
        return true;
    }
    if (importEntries<SVDSetCloudIDTrackImportItem>(*trackInfo_, session, true))
        return true;
    importLog().error("[SVDSetCloudIDImportOperation] Failed to import tracks");
    return false;
}

bool SVDSetCloudIDImportOperation::importPlaylistsUsingImportSession(
    pm::SV3ImportSession& session) {
    if (!playlistInfo_ || playlistInfo_->empty()) {
        importLog().error("[SVDSetCloudIDImportOperation] No playlists in cloud-id mapping "
                          "payload, skipping playlist import.");
        return true;
    }
    if (importEntries<SVDSetCloudIDContainerImportItem>(*playlistInfo_, session, false))
        return true;
    importLog().error("[SVDSetCloudIDImportOperation] Failed to import playlists");
    return false;
}

// Makes an Item from each entry and updates the session with it. Invalid entries are skipped,
// whereas a refused update or a cancellation ends the loop with false, and the caller then returns
// without calling finish on the session.
template <class Item>
bool SVDSetCloudIDImportOperation::importEntries(const platform::Array& entries,
                                                 pm::SV3ImportSession& session, bool tracks) {
    const std::string kind = tracks ? "track" : "playlist";
    for (const auto& entry : entries) {
        // An entry that is no dictionary maps nothing.
        auto item = std::make_shared<Item>(entry.isDictionary() ? entry.asDictionary()
                                                                : platform::Dictionary{});
        // An invalid entry does not stop the rest: of three entries whose second has cloud id 0,
        // the first and third are updated and the result is still true.
        if (!item->isValid()) {
            importLog().debug("[SVDSetCloudIDImportOperation] Skipping invalid %{public}@: %s",
                              kind, item->getDescription());
            continue;
        }
        const bool updated =
            tracks ? session.updateTrack(item, true) : session.updateContainer(item, true);
        if (!updated) {
            importLog().error("[SVDSetCloudIDImportOperation] Failed to import %{public}@ data",
                              kind);
            return false;
        }
        // Checked after the update, so a cancel that arrives during the last entry still makes the
        // import fail.
        if (isCancelled()) {
            importLog().error(
                "[SVDSetCloudIDImportOperation] Set-cloud-id import operation cancelled");
            return false;
        }
    }
    return true;
}

} // namespace songvaultd
