/*
 * Applies a desktop sync to the media library inside one writer transaction. The operations come
 * from track data carried by the import or from the plist files of a sync directory, and each is
 * sent to a handler chosen by its kind. The handlers write through an import session and also
 * leave notes in members: track locations, which are checked against the disk once the session is
 * finished, and playlist pids, which become the operation's return data. A false result travels
 * back up to the transaction block, and a cancelled run is reported as unsuccessful too.
 */
#include "songlibrary/Daemon/Import/SVDCantrelSyncImportOperation.h"

#include "platform/archiver/JXKeyedArchiver.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/PropertyList.h"
#include "platform/medialib/SV3AllCompoundPredicate.h"
#include "platform/medialib/SV3ComparisonPredicate.h"
#include "platform/medialib/SV3Container.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseMetadata.h"
#include "platform/medialib/SV3EntityClass.h"
#include "platform/medialib/SV3EntityProperties.h"
#include "platform/medialib/SV3EntityQuery.h"
#include "platform/medialib/SV3ImportConversions.h"
#include "platform/medialib/SV3ImportSession.h"
#include "platform/medialib/SV3Track.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/medialib/SVLog.h"
#include "platform/mediaservices/JTRDeviceOS.h"
#include "songlibrary/Daemon/Import/SVDCantrelSyncArchive.h"
#include "songlibrary/Daemon/Import/SVDCantrelSyncContainerImportItem.h"
#include "songlibrary/Daemon/Import/SVDCantrelSyncTrackImportItem.h"
#include "songlibrary/Daemon/Import/SVDImportMediaFile.h"
#include "songlibrary/Daemon/Import/SVDServiceDatabaseImport.h"
#include "songlibrary/Daemon/writer/SVDActiveTransaction.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace songvaultd {

namespace pm = platform::medialib;
using platform::Value;

namespace {

constexpr int kDesktopSessionSource = 3;
constexpr uint32_t kOperationsPerFile = 500;
constexpr uint32_t kOperationsForFewFiles = 250;
constexpr const char* kMediaRoot = "/var/mobile/Media/";
// Used as a mask: a media type with either of the two bits set matches, so 0x400, 0x8 and 0x408
// all do.
constexpr uint32_t kSongOrMusicVideo = 0x408;
constexpr int64_t kPurchasesKind = 20;

const platform::log::Logger& importLog() {
    return pm::SVLogForCategory(pm::SVLogCategoryImport);
}

// A missing name gives a null Value, so callers can go straight to testing the type without a
// separate check for presence.
Value entryOf(const platform::Dictionary& dictionary, const char* name) {
    const auto found = dictionary.find(name);
    return found == dictionary.end() ? Value() : found->second;
}

// A "pid" as a 64-bit number; 0 when it is none.
int64_t pidOf(const platform::Dictionary& operation) {
    const Value pid = entryOf(operation, "pid");
    return pid.isNumber() ? pid.asInt() : 0;
}

// The operation's kind; anything but a string is no kind at all.
std::string kindOf(const platform::Dictionary& operation) {
    const Value kind = entryOf(operation, "operation");
    return kind.isString() ? kind.asString() : std::string();
}

// These are the kinds applyFiles sets aside until the other operations are done. A further
// playlist kind has to be added here as well as in processSyncOperation, or it would run in among
// the tracks.
bool isPlaylistOperation(const std::string& kind) {
    return kind == "insert_playlist" || kind == "update_playlist" || kind == "delete_playlist";
}

// A size above 1 means something already follows the bracket, so a comma is due: two files give
// "(a, b)", none gives "()".
std::string listText(const std::vector<std::string>& files) {
    std::string text = "(";
    for (const auto& file : files)
        text += (text.size() > 1 ? ", " : "") + file;
    return text + ")";
}

pm::SV3PredicatePtr equalTo(const char* property, int64_t value) {
    return pm::SV3ComparisonPredicate::predicateWithPropertyEqualToInt64(property, value);
}

} // namespace

SVDCantrelSyncImportOperation::SVDCantrelSyncImportOperation(ImportPtr import)
    : SVDImportOperation(std::move(import)) {}

SVDCantrelSyncImportOperation::~SVDCantrelSyncImportOperation() = default;

void SVDCantrelSyncImportOperation::main() {
    // Both hold the results of a single run. Entries left from an earlier run would be checked for
    // assets and reported as modified once more.
    cachedPIDToLocation_.clear();
    importedPlaylists_.clear();
    const auto started = platform::Clock::now();
    // Starts true, so a run cancelled before it begins logs cancelled=1 success=1, while
    // setSuccess below still receives false.
    bool ok = true;
    // The block writes ok by reference and the code after the call reads it, so this relies on the
    // block having finished when the call returns.
    if (!isCancelled())
        writerTransactionWithBlock([&](const std::shared_ptr<SVDActiveTransaction>& transaction,
                                       const platform::Error& error) {
            if (!transaction) {
                importLog().error(
                    "[SVDCantrelSyncImportOperation] failed to start transaction. error=%{public}@",
                    error.description());
                ok = false;
                setError(error);
            } else {
                ok = performImportWithTransaction(transaction);
            }
            // A cancel that arrives after the work has succeeded still makes the answer false.
            return ok && !isCancelled();
        });
    const double seconds = std::chrono::duration<double>(platform::Clock::now() - started).count();
    importLog().notice("[SVDCantrelSyncImportOperation] import operation cancelled=%d "
                       "success=%d. total time = %.2fs",
                       int(isCancelled()), int(ok), seconds);
    setSuccess(ok && !isCancelled());
}

bool SVDCantrelSyncImportOperation::performImportWithTransaction(
    const std::shared_ptr<SVDActiveTransaction>& transaction) {
    // The members set here must be in place before any operation is applied, since the handlers
    // read them rather than taking them as parameters.
    longtaleIsEnabled_ = import()->isLongtaleEnabled;
    resetSync_ = import()->isResetSync;
    devicePrimaryContainer_ = 0;
    // Kept for recoverExistingAsset, which is handed neither the transaction nor a session.
    connection_ = transaction->connection();
    // The primary container stays 0 when there is no metadata or its value is no number, and
    // isPrimaryContainer takes 0 as none. It is read once per run, so an update_db_info applied
    // later in the run does not change what the playlist handlers compare against.
    if (auto info = pm::SV3DatabaseMetadata::databaseInfo(import()->library())) {
        const Value primary =
            entryOf(info->getValuesForProperties(
                        {pm::SV3DatabaseMetadataPrimaryContainerPersistentID}, *connection_),
                    pm::SV3DatabaseMetadataPrimaryContainerPersistentID);
        devicePrimaryContainer_ = primary.isNumber() ? primary.asInt() : 0;
    }
    // The default sync directory is the fallback for an import that carries no track data.
    if (!import()->trackData.empty()) {
        if (!performImportOfTrackData(import()->trackData, transaction))
            return false;
    } else {
        // Comes ahead of the parsing, so a sync whose import then fails has already been through
        // this step.
        if (JTRDeviceOSIsInternalInstall())
            SVDCantrelSyncArchive::archiveSyncDirectory(kSyncDirectory, resetSync_);
        if (!performImportFromPlistFiles(syncPlistFilesFromDirectory(kSyncDirectory), transaction))
            return false;
    }
    // Reached only when the import succeeded; after a failure no return data is set here.
    setReturnData(modifiedPlaylists());
    return true;
}

// Packs the pids into a keyed archive of a dictionary with one entry. With playlists 5 and 9
// imported, "modified_playlist_pids" holds those two numbers; with none it holds an empty array,
// which is archived all the same. If archiving fails the result is a null Value, and the import
// still counts as successful.
Value SVDCantrelSyncImportOperation::modifiedPlaylists() const {
    platform::Array pids;
    for (int64_t pid : importedPlaylists_)
        pids.push_back(Value(static_cast<long long>(pid)));
    platform::Dictionary root{{"modified_playlist_pids", Value(std::move(pids))}};
    auto archive = platform::archiver::JXKeyedArchiver::archivedDataWithRootObject(
        platform::archiver::ArchivedObject(Value(std::move(root))));
    return archive.ok() ? Value(std::move(archive.value())) : Value();
}

// The data is a property list in one of two shapes. A dictionary is a single operation, applied in
// a small session of its own. An array lists directories, each run as a separate sync with its own
// session, closing steps and commit record; the first that fails ends the loop. Any other shape is
// an error.
bool SVDCantrelSyncImportOperation::performImportOfTrackData(
    const platform::Data& data, const std::shared_ptr<SVDActiveTransaction>& transaction) {
    auto plist = platform::readPropertyList(data);
    if (!plist.ok()) {
        importLog().error("failed to deserialize track data. err=%{public}@",
                          plist.error().description());
        return false;
    }
    if (plist->isDictionary())
        return performImportOfOperation(plist->asDictionary(), transaction);
    if (plist->isArray()) {
        for (const auto& directory : plist->asArray()) {
            // An entry that is no string yields an empty file list, which still goes through a
            // session and the closing steps.
            const auto files = directory.isString()
                                   ? syncPlistFilesFromDirectory(directory.asString())
                                   : std::vector<std::string>{};
            if (!performImportFromPlistFiles(files, transaction))
                return false;
        }
        return true;
    }
    importLog().error("unsupported import data. importData=%{public}@", plist->description());
    return false;
}

// Shorter than the path for files: playlist operations are applied at once instead of being set
// aside, the session is begun with false where the other path passes resetSync_, and finishSync
// and the commit record are not part of it. A location cached by an insert_track is therefore not
// checked against the disk here.
bool SVDCantrelSyncImportOperation::performImportOfOperation(
    const platform::Dictionary& operation,
    const std::shared_ptr<SVDActiveTransaction>& transaction) {
    Session session(import()->library(), *transaction->connection(), kDesktopSessionSource);
    if (!session.begin(1, false)) {
        importLog().error("failed to begin import session");
        return false;
    }
    if (!processSyncOperation(operation, session)) {
        importLog().error("failed to process track data");
        return false;
    }
    importLog().notice("committing import session changes");
    if (!session.finish()) {
        importLog().error("failed to commit the import session changes");
        return false;
    }
    return true;
}

std::vector<std::string>
SVDCantrelSyncImportOperation::syncPlistFilesFromDirectory(const std::string& directory) {
    std::string reason;
    const auto names = SVDImportMediaFile::list(directory, &reason);
    // An unreadable directory is only logged and then counts as one without files, so the sync
    // goes on with an empty list.
    if (!names)
        importLog().notice("Could not read %{public}@: %{public}@", directory, reason);
    // Makes sure one slash separates folder and name; an empty directory stays empty, leaving the
    // names relative.
    const std::string folder =
        directory.empty() || directory.back() == '/' ? directory : directory + "/";
    std::vector<std::string> files;
    // 11 is the length of "Sync_" plus ".plist", so prefix and suffix cannot overlap and
    // "Sync_.plist" is the shortest name accepted. The size test must come first, because it also
    // keeps name.size() - 6 from wrapping around on short names.
    for (const auto& name : names.value_or(std::vector<std::string>{}))
        if (name.size() >= 11 && name.rfind("Sync_", 0) == 0 &&
            name.compare(name.size() - 6, 6, ".plist") == 0)
            files.push_back(folder + name);
    // Plain byte order: Sync_10 before Sync_2.
    std::sort(files.begin(), files.end());
    return files;
}

// An empty result and an empty array mean different things to applyFiles: the first, for a file
// that can't be read or has no "operations" array, ends the sync as failed, while the second is a
// valid file with nothing to do.
std::optional<platform::Array>
SVDCantrelSyncImportOperation::syncOperationsFromPlistFile(const std::string& file) {
    std::string reason;
    const auto bytes = SVDImportMediaFile::read(file, &reason);
    // A failed read is turned into a failed Result, so the one test below covers unreadable bytes,
    // a malformed plist and a root that is no dictionary.
    auto plist = bytes ? platform::readPropertyList(*bytes)
                       : platform::Result<Value>(platform::Error("io", 1));
    if (!plist.ok() || !plist->isDictionary()) {
        importLog().notice("Invalid sync plist at %{public}@", file);
        return std::nullopt;
    }
    const Value operations = entryOf(plist->asDictionary(), "operations");
    if (!operations.isArray()) {
        importLog().notice("No operations in %{public}@", file);
        return std::nullopt;
    }
    return operations.asArray();
}

// Runs the stages of a sync in a fixed order, each only if those before it succeeded: the
// operations of the files, the playlists set aside, the session's finish, the closing steps and
// the commit record. A cancel skips what is left without touching ok, which is why the last test
// is needed to turn the result false.
bool SVDCantrelSyncImportOperation::performImportFromPlistFiles(
    const std::vector<std::string>& files,
    const std::shared_ptr<SVDActiveTransaction>& transaction) {
    importLog().notice("processing plist files: %{public}@", listText(files));
    // An estimate, used as a hint for the session and as the divisor for progress: three files
    // give 1500, while one file or none gives 250.
    const uint32_t expected =
        files.size() > 1 ? kOperationsPerFile * uint32_t(files.size()) : kOperationsForFewFiles;
    Session session(import()->library(), *transaction->connection(), kDesktopSessionSource);
    bool ok = session.begin(expected, resetSync_);
    if (!ok)
        importLog().error("failed to begin import session");
    platform::Array deferred;
    if (ok)
        ok = applyFiles(files, session, deferred, expected);
    if (ok && !isCancelled()) {
        importLog().notice("processing playlist changes");
        // Playlists wait until the other operations of all files are applied, so a playlist may
        // refer to a track from a file that sorts later. asDictionary needs no type test here,
        // since applyFiles lets only dictionaries into the list.
        for (const auto& operation : deferred)
            if (!processSyncOperation(operation.asDictionary(), session)) {
                importLog().error("failed to process playlist %{public}@", operation.description());
                ok = false;
                break;
            }
    }
    if (ok && !isCancelled()) {
        importLog().notice("committing import session changes");
        // Must come before finishSync, which looks up the tracks that this session added or
        // changed.
        ok = session.finish();
        if (!ok)
            importLog().error("failed to commit the import session changes");
    }
    if (ok)
        ok = finishSync(transaction);
    // The record is asked for last, so a sync that failed or was cancelled at an earlier stage
    // does not move the stored anchor.
    if (ok && !isCancelled())
        enqueueCommitRecord(transaction);
    if (isCancelled()) {
        importLog().error("aborting cancelled sync");
        return false;
    }
    return ok;
}

// Applies the operations file by file in the order given and moves playlist operations into
// deferred. On a cancel it stops early and returns ok as it stands, usually true, so the caller
// has to test isCancelled itself.
bool SVDCantrelSyncImportOperation::applyFiles(const std::vector<std::string>& files,
                                               Session& session, platform::Array& deferred,
                                               uint32_t expected) {
    bool ok = true;
    uint32_t count = 0;
    for (const auto& file : files) {
        if (!ok || isCancelled())
            break;
        const auto operations = syncOperationsFromPlistFile(file);
        // One bad file fails the whole sync; the files after it are not opened.
        if (!operations)
            return false;
        for (const auto& operation : *operations) {
            if (!ok || isCancelled())
                break;
            if (!operation.isDictionary()) {
                importLog().error("received invalid sync operation %{public}@",
                                  operation.description());
                return false;
            }
            const std::string kind = kindOf(operation.asDictionary());
            if (isPlaylistOperation(kind)) {
                deferred.push_back(operation);
            } else {
                ok = processSyncOperation(operation.asDictionary(), session);
                if (!ok)
                    importLog().error("failed to process sync operation '%{public}@'", kind);
            }
            // An operation set aside counts here too, so applying the playlists later does not
            // move the progress. With two files 1000 operations are expected: the 250th sets 0.25,
            // and from the 1000th on the value stays at 1.
            ++count;
            setProgress(std::min(float(count) / float(expected), 1.0f));
        }
    }
    return ok;
}

// Checks the cached track locations, then resets the recent counts. A cancel returns true because
// it is no error; the caller turns it into a false result.
bool SVDCantrelSyncImportOperation::finishSync(
    const std::shared_ptr<SVDActiveTransaction>& transaction) {
    if (!isCancelled())
        for (const auto& [pid, location] : cachedPIDToLocation_)
            recoverExistingAsset(location, pid);
    if (isCancelled())
        return true;
    importLog().notice("resetting play counts");
    platform::Error error;
    // Only items that have a sync id and no store_longtale_id go back to 0: one with sync_id 42
    // and store_longtale_id 0 is reset, one with 42 and 7 keeps its counts. The result of this
    // update is the result of the whole step, so a failure here fails the sync.
    return transaction->connection()->executeUpdate(
        "UPDATE item_stats SET play_count_recent=0,skip_count_recent=0 WHERE item_pid IN "
        "(SELECT item_pid FROM item_store WHERE sync_id!=0 AND store_longtale_id=0)",
        {}, &error);
}

void SVDCantrelSyncImportOperation::enqueueCommitRecord(
    const std::shared_ptr<SVDActiveTransaction>& transaction) {
    auto library = import()->library();
    const std::string anchor = import()->syncAnchor;
    // The library and the anchor are captured by value, so the block needs nothing from this
    // operation when it runs later.
    transaction->connection()->enqueueBlockForTransactionCommit([library, anchor](bool committed) {
        if (!committed)
            return;
        // The revision is read inside the block, at commit time, rather than when the block is
        // queued; a value taken earlier could miss changes made later in the same transaction.
        library->setValueForDatabaseProperty(
            Value(static_cast<unsigned long long>(library->currentRevision())),
            "SVSyncClientLastSyncedRevision");
        library->setValueForDatabaseProperty(Value(anchor), "SVSyncClientSyncAnchor");
        library->setSyncGenerationID(pm::SV3CreateIntegerUUID());
    });
}

bool SVDCantrelSyncImportOperation::processSyncOperation(const platform::Dictionary& operation,
                                                         Session& session) {
    // A whole operation's text costs more than applying it: made only when it is kept.
    if (importLog().isEnabled(platform::log::Logger::Level::Debug))
        importLog().debug("_processSyncOperation %{public}@", Value(operation).description());
    // A missing kind, or one that is no string, becomes "" and falls through to the last case.
    const std::string kind = kindOf(operation);
    if (kind == "insert_track")
        return processInsertTrack(operation, session);
    if (kind == "update_track")
        return processUpdateTrack(operation, session);
    if (kind == "delete_track")
        return processDeleteTrack(operation, session);
    if (kind == "insert_playlist")
        return processInsertPlaylist(operation, session);
    if (kind == "update_playlist")
        return processUpdatePlaylist(operation, session);
    if (kind == "delete_playlist")
        return processDeletePlaylist(operation, session);
    if (kind == "update_db_info")
        return processUpdateDBInfo(operation, session);
    // An unknown kind is logged but counts as success, so one operation of this sort does not
    // abort the rest of the sync.
    importLog().error("got unhandled sync operation %{public}@",
                      entryOf(operation, "operation").description());
    return true;
}

bool SVDCantrelSyncImportOperation::processInsertTrack(const platform::Dictionary& operation,
                                                       Session& session) {
    auto item = std::make_shared<SVDCantrelSyncTrackImportItem>(operation);
    if (!session.addTrack(item))
        return false;
    const int64_t pid = item->getPersistentID();
    const Value location = entryOf(operation, "location");
    // The path sits one level down, under a second "location". For {"location": {"location":
    // "Music/a.mp3"}} the cache keeps "Music/a.mp3", and finishSync later looks for it below
    // kMediaRoot. An insert without such a path is still a success and is simply not checked.
    if (location.isDictionary())
        if (const Value path = entryOf(location.asDictionary(), "location"); path.isString())
            cachedPIDToLocation_[pid] = path.asString();
    pm::SV3Track::updateUbiquitousDatabaseByRemovingUbiquitousMetadataFromTrackWithPersistentID(
        *import()->library(), pid);
    return true;
}

bool SVDCantrelSyncImportOperation::processUpdateTrack(const platform::Dictionary& operation,
                                                       Session& session) {
    auto item = std::make_shared<SVDCantrelSyncTrackImportItem>(operation);
    // With longtale enabled, updates to songs and music videos are accepted but not applied. An
    // update that names no media type can't be sorted this way and goes on to the session.
    if (longtaleIsEnabled_ && item->hasValue(pm::SVImportPropertyKeyMediaType) &&
        (item->getSanitizedMediaType() & kSongOrMusicVideo) != 0)
        return true;
    // The operation was sent here by its "operation" entry, so if it has just two entries and one
    // is "pid", no property is left to change.
    if (operation.size() == 2 && operation.count("pid")) {
        importLog().notice("Ignoring empty track update.");
        return true;
    }
    if (!session.updateTrack(item, false))
        return false;
    pm::SV3Track::updateUbiquitousDatabaseByRemovingUbiquitousMetadataFromTrackWithPersistentID(
        *import()->library(), item->getPersistentID());
    return true;
}

bool SVDCantrelSyncImportOperation::processDeleteTrack(const platform::Dictionary& operation,
                                                       Session& session) {
    const Value pid = entryOf(operation, "pid");
    // A bad pid fails the operation here; pidOf would quietly read it as 0.
    if (!pid.isNumber()) {
        importLog().error("Got delete_track for with invalid pid: %{public}@", pid.description());
        return false;
    }
    auto item = std::make_shared<SVDCantrelSyncTrackImportItem>(operation);
    const bool removed = session.removeTrack(item);
    if (!removed)
        importLog().error("failed to delete track. pid=%lld", static_cast<long long>(pid.asInt()));
    return removed;
}

bool SVDCantrelSyncImportOperation::isPrimaryContainer(
    const platform::Dictionary& operation) const {
    // Without the test for 0, an operation that has no pid would match a device that has no
    // primary container.
    return devicePrimaryContainer_ != 0 && devicePrimaryContainer_ == pidOf(operation);
}

bool SVDCantrelSyncImportOperation::processInsertPlaylist(const platform::Dictionary& operation,
                                                          Session& session) {
    // Playlist operations are accepted but not applied while longtale is enabled, so their pids
    // don't enter the return data either.
    if (longtaleIsEnabled_)
        return true;
    auto item = std::make_shared<SVDCantrelSyncContainerImportItem>(operation,
                                                                    isPrimaryContainer(operation));
    const int64_t kind = item->getIntegerValue(0xB000003);
    // Both removals must come before addContainer: run afterwards, they could match and delete the
    // container just added.
    if (kind == kPurchasesKind && item->getIntegerValue(0xB000027) != 0)
        removeOwnPurchasesPlaylists(session);
    // The kind must not be 0, or the deletion would take in every container whose distinguished
    // kind is 0. The value under key 0xB00001F is not looked at, only whether there is one.
    if (kind != 0 && item->hasValue(0xB00001F))
        deleteContainersOfKind(kind, session);
    if (!session.addContainer(item)) {
        importLog().error("failed to add playlist");
        return false;
    }
    importedPlaylists_.insert(item->getPersistentID());
    return true;
}

bool SVDCantrelSyncImportOperation::processUpdatePlaylist(const platform::Dictionary& operation,
                                                          Session& session) {
    if (longtaleIsEnabled_)
        return true;
    auto item = std::make_shared<SVDCantrelSyncContainerImportItem>(operation,
                                                                    isPrimaryContainer(operation));
    // An update goes through addContainer just as an insert does, but without first removing
    // containers of the same kind.
    if (!session.addContainer(item)) {
        importLog().error("failed to update playlist");
        return false;
    }
    importedPlaylists_.insert(item->getPersistentID());
    return true;
}

bool SVDCantrelSyncImportOperation::processDeletePlaylist(const platform::Dictionary& operation,
                                                          Session& session) {
    if (longtaleIsEnabled_)
        return true;
    auto item = std::make_shared<SVDCantrelSyncContainerImportItem>(operation, false);
    if (!session.removeContainer(item)) {
        importLog().error("failed to remove playlist");
        return false;
    }
    // A playlist inserted and then deleted in the same run must not be reported as modified.
    importedPlaylists_.erase(item->getPersistentID());
    return true;
}

// Deletes the purchases playlists that belong to this device and do not come from a remote source.
// Remote ones survive the query, so the statement after it clears their active-target mark; its
// error is ignored, and the insert goes ahead either way.
void SVDCantrelSyncImportOperation::removeOwnPurchasesPlaylists(Session& session) {
    auto& connection = session.getDatabaseConnection();
    pm::SV3EntityQuery own(
        import()->library(), pm::SV3EntityClass::container(),
        std::make_shared<pm::SV3AllCompoundPredicate>(std::vector<pm::SV3PredicatePtr>{
            equalTo(pm::SV3ContainerPropertyIsCurrentDevicePurchasesPlaylist, 1),
            equalTo(pm::SV3ContainerPropertyIsSourceRemote, 0)}));
    // Lets the query also reach playlists that restrictions would otherwise leave out.
    own.setIgnoreRestrictionsPredicates(true);
    own.deleteAllEntitiesFromLibrary(2, connection);
    platform::Error ignored;
    connection.executeUpdate("UPDATE container SET is_container_type_active_target = 0 WHERE "
                             "is_current_device_purchases_playlist = 1 AND "
                             "is_container_type_active_target = 1",
                             {}, &ignored);
}

// Matches on the distinguished kind alone, whatever the container's source. The caller must keep 0
// out.
void SVDCantrelSyncImportOperation::deleteContainersOfKind(int64_t kind, Session& session) {
    pm::SV3EntityQuery query(import()->library(), pm::SV3EntityClass::container(),
                             equalTo(pm::SV3ContainerPropertyDistinguishedKind, kind));
    query.deleteAllEntitiesFromLibrary(2, session.getDatabaseConnection());
}

// Collects the metadata to set, but also acts on the way: the savant configuration and the
// VelbinIDs are stored from here, not by the caller. The result always holds the pid under the
// persistent id property, which processUpdateDBInfo relies on when it calls at(). Only a pid that
// is no number gives an empty result.
std::optional<platform::Dictionary>
SVDCantrelSyncImportOperation::dbInfoValuesForStep(const platform::Dictionary& operation) {
    const Value pid = entryOf(operation, "pid");
    if (!pid.isNumber()) {
        importLog().error("Got update_db_info with invalid pid: %{public}@", pid.description());
        return std::nullopt;
    }
    platform::Dictionary values{{pm::SV3EntityPropertyPersistentID, pid}};
    const Value info = entryOf(operation, "db_info");
    // A "db_info" of another type counts as absent.
    const platform::Dictionary dbInfo =
        info.isDictionary() ? info.asDictionary() : platform::Dictionary{};
    const std::pair<const char*, const char*> copied[] = {
        {"audio_language", pm::SV3DatabaseMetadataAudioLanguage},
        {"subtitle_language", pm::SV3DatabaseMetadataSubtitleLangauge},
        {"savant_cuid", pm::SV3DatabaseMetadataSavantCUID},
    };
    // These are copied with whatever type they have; an absent or null entry is left out, so the
    // stored value is not overwritten.
    for (const auto& [name, property] : copied)
        if (const Value value = entryOf(dbInfo, name); !value.isNull())
            values[property] = value;
    // Unlike the entries above this one must be a number, because performImportWithTransaction
    // reads any other type back as 0.
    if (const Value primary = entryOf(dbInfo, "primary_container_pid"); primary.isNumber())
        values[pm::SV3DatabaseMetadataPrimaryContainerPersistentID] = primary;
    // A missing or malformed configuration is logged, yet the step goes on and the other values
    // are still applied. The same holds for "velbin_ids" below.
    const Value savant = entryOf(dbInfo, "savant_config");
    if (savant.isDictionary())
        processSavantConfig(savant.asDictionary());
    else
        importLog().error("Unexpected savant config format: %{public}@", savant.description());
    const Value ids = entryOf(dbInfo, "velbin_ids");
    if (ids.isDictionary())
        storeVelbinIDs(ids.asDictionary());
    else
        importLog().error("Unexpected VelbinID config format: %@", ids.description());
    return values;
}

// Each key is a UXID in decimal text, so "1234" is stored as 1234; a key that doesn't begin with a
// number is read as 0.
void SVDCantrelSyncImportOperation::storeVelbinIDs(const platform::Dictionary& ids) {
    // The keys are strings by the format; a value of another type is logged and skipped.
    for (const auto& [uxid, velbinID] : ids) {
        // Skips just this pair; the ones after it are still stored.
        if (!velbinID.isString()) {
            importLog().error("Unexpected UXID/VelbinID pair format: %{public}@/%{public}@",
                              std::string("string"), velbinID.description());
            continue;
        }
        import()->library()->setVelbinIDForUXID(velbinID.asString(),
                                                std::strtoll(uxid.c_str(), nullptr, 10));
    }
}

// Writes the row under the fixed id 0, so a new configuration takes the place of the last one
// instead of adding to it. The outcome is only logged: the method returns nothing, and a failed
// write does not fail the sync.
void SVDCantrelSyncImportOperation::processSavantConfig(const platform::Dictionary& config) {
    // The order must match the four placeholders of the statement below. An entry that config
    // lacks is passed as a null Value.
    const pm::SV3DatabaseConnection::Parameters parameters = {
        entryOf(config, "data"), entryOf(config, "default_num_results"),
        entryOf(config, "min_num_results"), entryOf(config, "version")};
    bool ok = false;
    import()->library()->databaseConnectionAllowingWrites(
        true, [&](pm::SV3DatabaseConnection& connection) {
            platform::Error error;
    ok = connection.executeUpdate("INSERT OR REPLACE INTO savant_config (id, data, "
                                  "default_num_results, min_num_results, version) "
                                  "VALUES (0,?,?,?,?)",
                                  parameters, &error);
});
if (ok)
    importLog().notice("Updated Savant configuration: %{public}@", Value(config).description());
else
    importLog().error("Failed to update Savant configuration: %{public}@",
                      Value(config).description());
} // namespace songvaultd

bool SVDCantrelSyncImportOperation::processUpdateDBInfo(const platform::Dictionary& operation,
                                                        Session& session) {
    const auto values = dbInfoValuesForStep(operation);
    if (!values)
        return false;
    const int64_t pid = values->at(pm::SV3EntityPropertyPersistentID).asInt();
    auto& connection = session.getDatabaseConnection();
    auto info = pm::SV3DatabaseMetadata::databaseInfo(import()->library());
    // The metadata has to carry the desktop's pid. If the library has 7 and the desktop sends 9,
    // the old row is not renamed: all metadata rows are deleted, their values with them, and an
    // empty one is made that ends up as 9. A missing entity or row takes the same path.
    if (!info || !info->existsInLibrary() || info->persistentID() != pid) {
        pm::SV3EntityQuery all(import()->library(), pm::SV3EntityClass::databaseMetadata(),
                               nullptr);
        all.deleteAllEntitiesFromLibrary(2, connection);
        // Left null unless both the creation and the change of id succeed, which the test for a
        // missing info below depends on.
        info.reset();
        // Made empty under a fresh id, then given the desktop's; the values follow below.
        const auto made = pm::SV3Entity::newWithDictionary(pm::SV3EntityClass::databaseMetadata(),
                                                           {}, connection, import()->library());
        platform::Error error;
        if (made &&
            connection.executeUpdate(
                "UPDATE db_info SET db_pid = ? WHERE db_pid = ?",
                {Value(static_cast<long long>(pid)), Value(static_cast<long long>(*made))}, &error))
            info = std::make_unique<pm::SV3DatabaseMetadata>(pid, import()->library());
    }
    importLog().notice("DBInfo values: %{public}@", Value(*values).description());
    if (!info) {
        importLog().error("Could not update dbInfo: %lld", static_cast<long long>(pid));
        return false;
    }
    // The two vectors are matched by position, so a value and its property must be added together.
    std::vector<Value> settable;
    std::vector<std::string> properties;
    for (const auto& [property, value] : *values) {
        // The pid is already the row's id by now and is not a value to set.
        if (property == pm::SV3EntityPropertyPersistentID)
            continue;
        // The entity keeps the primary container read-only; the sync owns it.
        if (property == pm::SV3DatabaseMetadataPrimaryContainerPersistentID) {
            platform::Error error;
            connection.executeUpdate(
                "UPDATE db_info SET primary_container_pid = ? WHERE db_pid = ?",
                {value, Value(static_cast<long long>(pid))}, &error);
            continue;
        }
        properties.push_back(property);
        settable.push_back(value);
    }
    // An operation that brings nothing but a pid leaves both lists empty and still succeeds.
    if (!properties.empty())
        info->setValuesForProperties(settable, properties, connection);
    importLog().notice("Updated dbInfo: %{public}@", std::to_string(info->persistentID()));
    return true;
}

// Clears a track's location only when its file is found neither at the desktop's path nor at the
// path the library itself has for it. A file at the desktop's path ends the check at once; a file
// at the library's own path is kept, and the difference is logged.
void SVDCantrelSyncImportOperation::recoverExistingAsset(const std::string& location,
                                                         int64_t persistentID) {
    if (SVDImportMediaFile::exists(kMediaRoot + location))
        return;
    const auto library = import()->library();
    const auto track = pm::SV3Track::anyInLibrary(
        library, equalTo(pm::SV3EntityPropertyPersistentID, persistentID), 7);
    // Can happen when a track is inserted and then deleted in the same sync, because
    // processDeleteTrack does not take its location out of the cache.
    if (!track) {
        importLog().error("recoverExistingAsset called with unknown track pid %lld",
                          static_cast<long long>(persistentID));
        return;
    }
    pm::SV3Track entity(*track, library);
    const std::string ours = entity.absoluteFilePath();
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone still counts as an
    // existing asset. With the error argument a failed lookup doesn't throw and counts as no file.
    if (!ours.empty() && std::filesystem::exists(std::filesystem::symlink_status(ours, error))) {
        importLog().notice("Asset path differs for pid %lld. ours=%{public}@, theirs=%{public}@",
                           static_cast<long long>(persistentID), ours,
                           std::string(kMediaRoot) + location);
        return;
    }
    importLog().error("No longer have asset for pid %lld. filePath=%{public}@",
                      static_cast<long long>(persistentID), location);
    pm::SV3Track::clearLocationFromLibrary(*library, {persistentID}, *connection_, false);
}

} // namespace songvaultd
