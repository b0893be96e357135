/*
 * Imports store tracks, then store playlists with their artwork, into the library inside one
 * writer transaction. The transaction runner calls performImportWithTransaction, which parses the
 * request's data into trackData_ and playlistData_, opens one import session, feeds it both lists
 * and then finishes it. The track step leaves the ids of the added tracks behind as archived
 * return data, and the pending-match step reads them back from there once the session has
 * finished. A false from the track or playlist step ends the run before the session is finished.
 */
#include "songlibrary/Daemon/Import/SVDStoreImportOperation.h"

#include "platform/archiver/JXClass.h"
#include "platform/archiver/JXKeyedArchiver.h"
#include "platform/archiver/JXKeyedUnarchiver.h"
#include "platform/dispatch/Clock.h"
#include "platform/medialib/SV3Artwork.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseStatementRenderer.h"
#include "platform/medialib/SV3ImportSession.h"
#include "platform/medialib/SV3StoreItemPlaylistData.h"
#include "platform/medialib/SV3StoreItemTrackData.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/medialib/SVLog.h"
#include "songlibrary/Daemon/Import/SVDServiceDatabaseImport.h"
#include "songlibrary/Daemon/Import/SVDStoreContainerImportItem.h"
#include "songlibrary/Daemon/writer/SVDActiveTransaction.h"

#include <chrono>

namespace songvaultd {

namespace pm = platform::medialib;

namespace {

constexpr int32_t kOwnContentSource = 5;
constexpr int32_t kStoreSource = 6;
constexpr pm::SVImportPropertyKey kArtworkCacheID = 0xA000017;
constexpr int64_t kContainerEntity = 1;
constexpr int64_t kPlaylistArtwork = 5;
constexpr int64_t kStoreArtworkSource = 600;

const platform::log::Logger& importLog() {
    return pm::SVLogForCategory(pm::SVLogCategoryImport);
}

// The ids an earlier step archived as the return data; none when there is nothing to read.
platform::Array unarchivedIds(const platform::Value& data) {
    if (!data.isData())
        return {};
    // Decoding is limited to property list classes; an archive that holds anything else, or does
    // not decode, yields no ids rather than an error.
    auto root = platform::archiver::JXKeyedUnarchiver::unarchivedObjectOfClasses(
        platform::archiver::propertyListClasses(), data.asData());
    if (!root.ok())
        return {};
    auto value = root->toValue();
    return value && value->isArray() ? value->asArray() : platform::Array{};
}

// A token may arrive as a string or as raw data. A missing entry, an empty one or a value of
// another type all count as no token.
bool hasLength(const platform::Value* token) {
    if (!token)
        return false;
    if (token->isString())
        return !token->asString().empty();
    return token->isData() && !token->asData().empty();
}

// Expects a token that hasLength has accepted: whatever is not a string is read as data and copied
// byte for byte, without an encoding check.
std::string tokenText(const platform::Value& token) {
    if (token.isString())
        return token.asString();
    const auto& bytes = token.asData();
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

SVDStoreImportOperation::SVDStoreImportOperation(ImportPtr import)
    : SVDImportOperation(std::move(import)) {}

SVDStoreImportOperation::~SVDStoreImportOperation() = default;

void SVDStoreImportOperation::main() {
    runInOneWriterTransaction("SVDStoreImportOperation",
                              [this](const std::shared_ptr<SVDActiveTransaction>& t) {
                                  return performImportWithTransaction(t);
                              });
}

bool SVDStoreImportOperation::performImportWithTransaction(
    const std::shared_ptr<SVDActiveTransaction>& transaction) {
    trackData_ = pm::SV3StoreItemTrackData::initWithTrackData(import()->trackData);
    playlistData_ = pm::SV3StoreItemPlaylistData::initWithPlaylistsData(import()->playlistData);
    // Own content gets source 5 only when it is not waiting for a match. With both flags set the
    // session runs as a store session (6), and markPendingMatchTracksOwned sets the library flags
    // afterwards.
    const bool ownContent = import()->tracksAreLibraryOwnedContent && !import()->isPendingMatch;
    pm::SV3ImportSession session(import()->library(), *transaction->connection(),
                                 ownContent ? kOwnContentSource : kStoreSource);
    // Either parsed object may be null, which counts as zero entries here and as a skipped step
    // below. The session is told the sum, so 12 tracks and 2 playlists begin it with 14.
    const size_t tracks = trackData_ ? trackData_->trackCount() : 0;
    const size_t playlists = playlistData_ ? playlistData_->playlistCount() : 0;
    if (!session.begin(static_cast<uint32_t>(tracks + playlists), false)) {
        importLog().error("[SVDStoreImportOperation] failed to begin import session");
        return false;
    }
    importLog().debug("[SVDStoreImportOperation] importing track data");
    if (!importTracksUsingImportSession(session)) {
        importLog().error("[SVDStoreImportOperation] failed to import track data.");
        return false;
    }
    importLog().debug("[SVDStoreImportOperation] importing playlist data");
    if (!importPlaylistsUsingImportSession(session)) {
        importLog().error("[SVDStoreImportOperation] failed to import playlist data.");
        return false;
    }
    if (!session.finish()) {
        importLog().error("[SVDStoreImportOperation] failed to commit the import session changes");
        return false;
    }
    // Comes after finish so that the updates, which look rows up by item_pid, run on what the
    // session has written. It is still inside the same transaction.
    markPendingMatchTracksOwned(transaction);
    return true;
}

void SVDStoreImportOperation::markPendingMatchTracksOwned(
    const std::shared_ptr<SVDActiveTransaction>& transaction) {
    // These are the ids that importTracksUsingImportSession archived earlier in this run; the
    // return data is the only link between the two steps.
    const platform::Array ids = unarchivedIds(returnData());
    // An empty id list must stop here, since the statements below are built for a given number of
    // ids.
    if (!import()->tracksAreLibraryOwnedContent || !import()->isPendingMatch || ids.empty())
        return;
    auto& connection = *transaction->connection();
    const pm::SV3DatabaseConnection::Parameters parameters(ids.begin(), ids.end());
    // The outcome of the two updates is not looked at, so a failed one does not turn the import
    // into a failure.
    platform::Error ignored;
    // Both tables are keyed by the same persistent ids, so one parameter list serves both
    // statements; its length must equal the count given to the renderer.
    for (const char* prefix : {"UPDATE item_store SET cloud_in_my_library = 1 WHERE item_pid",
                               "UPDATE item SET in_my_library = 1 WHERE item_pid"})
        connection.executeUpdate(
            pm::SV3DatabaseStatementRenderer::statementWithPrefix(prefix, ids.size()), parameters,
            &ignored);
}

bool SVDStoreImportOperation::importTracksUsingImportSession(pm::SV3ImportSession& session) {
    // A payload without tracks is a success, so that one holding only playlists still gets
    // through.
    if (!trackData_ || trackData_->trackCount() == 0) {
        importLog().error(
            "[SVDStoreImportOperation] no tracks in store payload. skipping track import.");
        return true;
    }
    importLog().debug("[SVDStoreImportOperation] found %lu tracks to import",
                      static_cast<unsigned long>(trackData_->trackCount()));
    const int32_t source = session.getSourceType();
    platform::Array ids;
    // Holds the outcome of the latest addTrack and decides the result of the whole step. Skipped
    // tracks leave it alone: valid, invalid ends as true, while a payload with no valid track at
    // all ends as false.
    bool added = false;
    for (const auto& properties : trackData_->parsedStoreItemsImportProperties()) {
        auto item = std::make_shared<SVDStoreImportItem>(properties, source);
        // Both flags are set before isValid and addTrack, so that each of them sees the finished
        // item.
        item->setIsLibraryOwned(import()->tracksAreLibraryOwnedContent);
        item->setPendingMatch(import()->isPendingMatch);
        if (!item->isValid()) {
            importLog().debug("[SVDStoreImportOperation] Skipping invalid track");
            continue;
        }
        added = session.addTrack(item);
        // Cancellation is checked after each added track. It is turned into a failed add, so the
        // loop ends and performImportWithTransaction returns false before finishing the session.
        if (added && isCancelled()) {
            importLog().error("[SVDStoreImportOperation] store import operation cancelled");
            added = false;
            break;
        }
        if (!added) {
            importLog().error("[SVDStoreImportOperation] failed to import track data");
            break;
        }
        // The id is read after addTrack has accepted the item, so the list holds added tracks
        // only, in payload order.
        ids.push_back(platform::Value(static_cast<long long>(item->getPersistentID())));
    }
    if (!added) {
        importLog().error("[SVDStoreImportOperation] failed to import tracks");
        return false;
    }
    auto archive = platform::archiver::JXKeyedArchiver::archivedDataWithRootObject(
        platform::archiver::ArchivedObject(platform::Value(std::move(ids))));
    // A failed archive does not fail the import; this step then sets no return data.
    if (archive.ok())
        setReturnData(platform::Value(std::move(archive.value())));
    return true;
}

bool SVDStoreImportOperation::importPlaylistsUsingImportSession(pm::SV3ImportSession& session) {
    if (!playlistData_ || playlistData_->playlistCount() == 0) {
        importLog().error(
            "[SVDStoreImportOperation] no playlists in store payload. skipping playlist import.");
        return true;
    }
    importLog().debug("[SVDStoreImportOperation] found %lu playlists to import",
                      static_cast<unsigned long>(playlistData_->playlistCount()));
    for (const auto& properties : playlistData_->parsedStorePlaylistsImportProperties()) {
        auto item =
            std::make_shared<SVDStoreContainerImportItem>(properties, session.getSourceType());
        // Playlists have an ownership flag of their own, separate from the one for tracks.
        item->setIsLibraryOwned(import()->playlistsAreLibraryOwnedContent);
        // The first container that cannot be added fails the whole step, unlike artwork, whose
        // import reports nothing back.
        if (!session.addContainer(item)) {
            importLog().error(
                "[SVDStoreImportOperation] failed to add container to import session.");
            return false;
        }
        // The artwork is tied to the container by its persistent id, so it is handled once the
        // session has taken the container.
        const auto token = properties.find(kArtworkCacheID);
        importArtwork(token == properties.end() ? nullptr : &token->second, item->getPersistentID(),
                      session);
    }
    return true;
}

void SVDStoreImportOperation::importArtwork(const platform::Value* token, int64_t persistentID,
                                            pm::SV3ImportSession& session) {
    // A playlist without artwork is accepted: the message is logged and the import goes on.
    if (!hasLength(token)) {
        importLog().error(
            "[SVDStoreImportOperation] no playlist artwork provided in playlist data.");
        return;
    }
    const std::string text = tokenText(*token);
    auto& connection = session.getDatabaseConnection();
    importLog().debug("[SVDStoreImportOperation] importing artwork for container %lld using "
                      "token %@",
                      static_cast<long long>(persistentID), text);
    // The token is recorded first and the container's best artwork is updated second, so that the
    // new token can be considered. Both calls must name the same id, entity and artwork kind.
    pm::SV3Artwork::importArtworkToken(persistentID, kContainerEntity, text, kPlaylistArtwork,
                                       kStoreArtworkSource, connection);
    pm::SV3Artwork::updateBestArtworkToken(persistentID, kContainerEntity, kPlaylistArtwork, 0.0,
                                           connection);
}

} // namespace songvaultd
