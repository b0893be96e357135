/*
 * Imports one sync stream inside a single writer transaction. main checks the descriptor, then
 * readPackages cuts the stream into frames, parses them and hands them to processSyncPackage.
 * Headers set the package total and sync type, error packages fail the import, and operations
 * become items for an import session. The session begins at the first operation with the header's
 * values, so the header has to come first. finishImport closes the session, then handles recent
 * counts and unavailable tracks. A read source and a semaphore wake the reader for data or a
 * cancel, with sourceMutex_ guarding the source against a concurrent cancel.
 */
#include "songlibrary/Daemon/Import/SVDProtoSyncImportOperation.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/ReadSource.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/foundation/PropertyList.h"
#include "platform/medialib/SV3AllCompoundPredicate.h"
#include "platform/medialib/SV3ComparisonPredicate.h"
#include "platform/medialib/SV3Container.h"
#include "platform/medialib/SV3ContainmentPredicate.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseFiles.h"
#include "platform/medialib/SV3EntityProperties.h"
#include "platform/medialib/SV3ImportSession.h"
#include "platform/medialib/SV3Track.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/medialib/SVLog.h"
#include "platform/medialib/sync/QMPMediaSyncPackage.h"
#include "songlibrary/Daemon/Import/SVDProtoSyncContainerImportItem.h"
#include "songlibrary/Daemon/Import/SVDProtoSyncDeleteImportItem.h"
#include "songlibrary/Daemon/Import/SVDProtoSyncFrameReader.h"
#include "songlibrary/Daemon/Import/SVDProtoSyncImportLimits.h"
#include "songlibrary/Daemon/Import/SVDProtoSyncTrackImportItem.h"
#include "songlibrary/Daemon/Import/SVDServiceDatabaseImport.h"
#include "songlibrary/Daemon/writer/SVDActiveTransaction.h"

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>

namespace songvaultd {

namespace pm = platform::medialib;

namespace {

enum PackageType : int32_t { kHeaderPackage = 2, kErrorPackage = 3, kOperationPackage = 4 };
enum OperationType : int32_t { kInsert = 1, kUpdate = 2, kDelete = 3 };
enum ObjectType : int32_t { kMediaItemObject = 6, kPlaylistObject = 7 };
constexpr int32_t kResetSync = 1;
constexpr int kProtocolSessionSource = 1;
constexpr int64_t kUnlinkedProtectionType = 2;

const platform::log::Logger& importLog() {
    return pm::SVLogForCategory(pm::SVLogCategoryImport);
}

// A descriptor the stream can be read from: open for reading, and a pipe, socket or file.
bool isReadableStream(int fd) {
    struct stat info {};
    // main passes -1 when the import has no file handle, and fstat fails on a descriptor that is
    // already closed.
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return false;
    const int mode = ::fcntl(fd, F_GETFL);
    // O_ACCMODE strips the status flags and leaves the access mode, so O_RDWR passes as well as
    // O_RDONLY.
    if (mode < 0 || (mode & O_ACCMODE) == O_WRONLY)
        return false;
    // Directories and character devices, such as a terminal, are refused.
    return S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || S_ISREG(info.st_mode);
}

// Packs both revisions into a binary property list for the operation's return data. If serialising
// fails, the value is empty and the import's success is not affected.
platform::Value revisions(uint64_t before, uint64_t after) {
    platform::Dictionary plist;
    plist["revisionBeforeImport"] = platform::Value(static_cast<unsigned long long>(before));
    plist["revisionAfterImport"] = platform::Value(static_cast<unsigned long long>(after));
    auto data = platform::writeBinaryPropertyList(platform::Value(std::move(plist)));
    return data ? platform::Value(std::move(data.value())) : platform::Value();
}

pm::SV3PredicatePtr equalTo(const char* property, int64_t value) {
    return pm::SV3ComparisonPredicate::predicateWithPropertyEqualToInt64(property, value);
}

} // namespace

SVDProtoSyncImportOperation::SVDProtoSyncImportOperation(ImportPtr import)
    : SVDImportOperation(std::move(import)) {}

SVDProtoSyncImportOperation::~SVDProtoSyncImportOperation() = default;

// Return data is set on every path. Because after starts as a copy of before, a refused stream or
// an import cancelled early reports the same revision twice, for example 40 and 40.
void SVDProtoSyncImportOperation::main() {
    bool ok = true;
    uint64_t before = import()->library()->currentRevision();
    uint64_t after = before;
    const auto started = platform::Clock::now();
    const int fd = import()->fileHandle ? import()->fileHandle->get() : -1;
    if (!isReadableStream(fd)) {
        // Refused before the library is touched.
        importLog().error("%{public}@ has no readable import data stream (fd=%d)", description(),
                          fd);
        ok = false;
    } else if (!isCancelled()) {
        writerTransactionWithBlock([&](const std::shared_ptr<SVDActiveTransaction>& transaction,
                                       const platform::Error& error) {
            if (!transaction) {
                importLog().error("failed to start store import transaction. error=%{public}@",
                                  error.description());
                ok = false;
                setError(error);
                return false;
            }
            // Read again inside the transaction: another writer may have moved the revision since
            // the first read, and its changes would then look like this import's.
            before = import()->library()->currentRevision();
            ok = performImportWithTransaction(transaction);
            after = import()->library()->currentRevision();
            return ok;
        });
    }
    const double seconds = std::chrono::duration<double>(platform::Clock::now() - started).count();
    importLog().notice("[SVDProtoSyncImportOperation] import operation cancelled=%d success=%d. "
                       "total time = %.2fs",
                       int(isCancelled()), int(ok), seconds);
    setReturnData(revisions(before, after));
    // ok is still true when a cancel came before the transaction was asked for, so the cancel is
    // tested separately.
    setSuccess(ok && !isCancelled());
}

// The base class is told first and the source is cancelled second. startReading publishes the
// source under the same lock and then checks isCancelled, so whichever side comes second sees the
// other and no cancel is lost in between.
void SVDProtoSyncImportOperation::cancel() {
    SVDImportOperation::cancel();
    std::lock_guard<std::mutex> lock(sourceMutex_);
    if (readSource_)
        readSource_->cancel();
}

// Fills the members that the package handlers read, such as connection_, isServerImport_ and
// libraryIDs_, before any package is read. It dereferences the file handle without a check, which
// relies on main having refused an import that has none. Whatever the reading gives, stopReading
// and finishImport both run.
bool SVDProtoSyncImportOperation::performImportWithTransaction(
    const std::shared_ptr<SVDActiveTransaction>& transaction) {
    connection_ = transaction->connection();
    isServerImport_ = import()->isServerImport;
    syncIdsToUnlink_.clear();
    const auto& library = import()->library();
    // The new sync library id has to be stored before the ids are copied below. Otherwise the
    // items would compare their identifiers with the previous id, and syncIdFor would find the
    // wrong entry or none.
    if (!isServerImport_) {
        importLog().notice("setting sync library id to %{public}@", import()->syncLibraryID);
        library->setSyncLibraryID(import()->syncLibraryID);
    }
    // Nothing the import writes changes them.
    libraryIDs_ = std::make_shared<const SVDProtoSyncImportItem::LibraryIDs>(
        SVDProtoSyncImportItem::LibraryIDs{library->libraryUID(), library->syncLibraryID()});
    // The session is given the transaction's own connection, the same one the direct SQL updates
    // in this class use.
    pm::SV3ImportSession session(library, *connection_, kProtocolSessionSource);
    const int fd = import()->fileHandle->get();
    importLog().error("%{public}@ starting import with fileHandle %{public}@, fd=%d", description(),
                      std::string("<descriptor>"), fd);
    // Starts as Failed, so a descriptor that can't be prepared or a first wait that times out
    // reaches finishImport as a failure without a case of its own.
    Outcome outcome = Outcome::Failed;
    if (startReading(fd) && waitForData())
        outcome = readPackages(fd, session);
    stopReading();
    const bool result = finishImport(outcome, session);
    setProgress(1.0f);
    // Tested once more because a cancel can arrive while finishImport is running.
    return result && !isCancelled();
}

// Makes the descriptor non-blocking and sets up the wake-up for new data. Non-blocking mode is
// required: readFrame reads until the descriptor would block, and a blocking read would hang
// there, out of reach of both the timeout and a cancel.
bool SVDProtoSyncImportOperation::startReading(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        return false;
    std::lock_guard<std::mutex> lock(sourceMutex_);
    dataSignal_ = std::make_shared<platform::dispatch::Semaphore>(0);
    // A file is always readable and cannot be watched: it is read without waiting.
    readSource_ = platform::dispatch::ReadSource::create(fd, platform::dispatch::globalQueue());
    if (!readSource_) {
        // The single signal lets the first waitForData return at once. Reads from a regular file
        // then deliver bytes or the end of the file, so no second signal is needed.
        dataSignal_->signal();
        return true;
    }
    // The handlers hold their own reference to the semaphore, so a late signal is still valid
    // after this operation has gone. The source is held weakly, since a handler owning its own
    // source would keep both alive.
    auto signal = dataSignal_;
    std::weak_ptr<platform::dispatch::ReadSource> weak = readSource_;
    // Suspended before the reader hears of it, so its resume never comes first.
    readSource_->setEventHandler([signal, weak] {
        if (auto source = weak.lock())
            source->suspend();
        signal->signal();
    });
    // Wakes a reader that is waiting when the source is cancelled; without it the reader would
    // sleep until the timeout.
    readSource_->setCancelHandler([signal] { signal->signal(); });
    readSource_->resume();
    // Catches a cancel that came before readSource_ was set, when cancel found nothing to stop.
    if (isCancelled())
        readSource_->cancel();
    return true;
}

// Harmless when no source was created, as for a file, or when startReading failed early. The lock
// keeps cancel from using the pointer while it is being reset.
void SVDProtoSyncImportOperation::stopReading() {
    std::lock_guard<std::mutex> lock(sourceMutex_);
    if (readSource_)
        readSource_->cancel();
    readSource_.reset();
}

// True means "go on", not "data has arrived": a cancelled import also gets true, and readPackages
// then notices the cancel at the top of its loop. False is returned for a timeout alone.
bool SVDProtoSyncImportOperation::waitForData() {
    if (isCancelled())
        return true;
    // The limit applies to each wait and not to the whole import, so a slow sender is served as
    // long as no single gap reaches kDataWaitSeconds.
    if (!dataSignal_->wait(std::chrono::seconds(kDataWaitSeconds))) {
        importLog().error("timed out waiting for import data");
        return false;
    }
    return true;
}

// Loops until the package marked as last, a cancel or the first failure. Packages are handled
// strictly in stream order, one at a time. A stream that ends without a package marked as last is
// a failure, because the reader reports the end of the stream as Failed.
SVDProtoSyncImportOperation::Outcome
SVDProtoSyncImportOperation::readPackages(int fd, pm::SV3ImportSession& session) {
    SVDProtoSyncFrameReader reader(SVDProtoSyncImportLimits::maxFrameLength());
    platform::Data body;
    for (;;) {
        // A cancelled import ends as if done; the result then rolls it back.
        if (isCancelled())
            return Outcome::Ok;
        std::string failure;
        const auto status = reader.readFrame(fd, &body, &failure);
        if (status == SVDProtoSyncFrameReader::Status::Failed) {
            importLog().error("%{public}@", failure);
            return Outcome::Failed;
        }
        if (status == SVDProtoSyncFrameReader::Status::WouldBlock) {
            {
                // The event handler suspended the source when it fired, so it has to be resumed
                // before waiting or no further event would come. The resume happens only after the
                // descriptor was drained. The lock is released before the wait, so that cancel can
                // take it and wake this thread.
                std::lock_guard<std::mutex> lock(sourceMutex_);
                if (readSource_)
                    readSource_->resume();
            }
            if (!waitForData())
                return Outcome::Failed;
            continue;
        }
        auto package = pm::QMPMediaSyncPackage::initWithData(body);
        // Swapping with an empty buffer lets go of the frame's memory before the package is
        // processed, which matters for frames of many megabytes; clear() could keep the capacity.
        platform::Data().swap(body);
        if (!package) {
            importLog().error("failed to parse sync package data");
            return Outcome::Failed;
        }
        const bool processed = processSyncPackage(*package, session);
        if (!processed)
            return Outcome::Failed;
        // Anything after the last package is left unread, so a sender may keep its end open.
        if (package->lastPackage())
            return Outcome::Ok;
    }
}

// Closes the session and does the work that has to follow it. A failed or cancelled import returns
// before any of this, so no counts are reset and no files are deleted for it.
bool SVDProtoSyncImportOperation::finishImport(Outcome outcome, pm::SV3ImportSession& session) {
    if (outcome == Outcome::Failed || isCancelled())
        return false;
    // No operation arrived, as with a stream holding just a header, so there is nothing to finish
    // and the import succeeds.
    if (!syncSessionStarted_)
        return true;
    if (!session.finish()) {
        importLog().error("failed to commit the import session changes");
        return false;
    }
    // Server imports skip the reset: applyServerStats has just added to the same recent counts,
    // and clearing them would lose those additions.
    const bool result = isServerImport_ || clearRecentCounts();
    if (!syncIdsToUnlink_.empty())
        unlinkUnavailableMediaItems();
    return result;
}

// Limited to items with a sync id, so the recent counts of items that were never synced stay.
bool SVDProtoSyncImportOperation::clearRecentCounts() {
    importLog().notice("resetting play and skip counts");
    platform::Error error;
    if (connection_->executeUpdate(
            "UPDATE item_stats SET play_count_recent=0,skip_count_recent=0,liked_state_changed=0 "
            "WHERE item_pid IN (SELECT item_pid FROM item_store WHERE sync_id!=0)",
            {}, &error))
        return true;
    importLog().error("failed to clear recent counts. err=%{public}@", error.description());
    return false;
}

// Reports progress as packages handled over packages announced. With a total of 4, the header
// itself gives 0.25 and the third package 0.75. A total of 0 leaves the progress alone and avoids
// dividing by zero.
void SVDProtoSyncImportOperation::countPackage() {
    if (totalSyncPackageCount_ == 0)
        return;
    ++syncPackageNum_;
    // More packages than announced still report a whole import.
    setProgress(std::min(1.0f, float(syncPackageNum_) / float(totalSyncPackageCount_)));
}

// Dispatches on the package type. A package whose matching part is absent is handled as a
// default-constructed one, so the handlers never get a null. Unknown types are skipped without
// failing the import, though they still count towards progress.
bool SVDProtoSyncImportOperation::processSyncPackage(const pm::QMPMediaSyncPackage& package,
                                                     pm::SV3ImportSession& session) {
    bool ok = true;
    switch (package.type()) {
    case kHeaderPackage:
        ok = processSyncHeader(package.header() ? *package.header() : pm::QMPSyncHeader());
        break;
    case kErrorPackage:
        ok = processSyncError(package.error() ? *package.error() : pm::QMPSyncError());
        break;
    case kOperationPackage:
        ok = processSyncOperation(
            package.syncOperation() ? *package.syncOperation() : pm::QMPSyncOperation(), session);
        break;
    default:
        break;
    }
    // Counted after the switch because the header sets the total, which lets the header count as
    // the first package.
    countPackage();
    return ok;
}

bool SVDProtoSyncImportOperation::processSyncHeader(const pm::QMPSyncHeader& header) {
    totalSyncPackageCount_ = header.totalPackages();
    syncType_ = header.syncType();
    // A reset from a local sync removes the existing playlists at once, before any operation of
    // the stream is applied. A server import with the same sync type keeps them.
    if (syncType_ == kResetSync && !isServerImport_) {
        importLog().notice("preparing for a reset sync");
        auto playlists = pm::SV3Container::unrestrictedAllItemsQueryWithlibrary(import()->library(),
                                                                                nullptr, {});
        importLog().notice("Removing %ld playlists for a reset sync",
                           long(playlists.countOfEntities()));
        playlists.deleteAllEntitiesFromLibrary(2, *connection_);
    }
    return true;
}

// Returns false whatever the error code is, which makes readPackages stop and the whole import
// fail.
bool SVDProtoSyncImportOperation::processSyncError(const pm::QMPSyncError& error) {
    importLog().error("received sync error package. err=%d, desc=%{public}@", error.errorCode(),
                      error.errorDescription().value_or("(null)"));
    return false;
}

bool SVDProtoSyncImportOperation::processSyncOperation(const pm::QMPSyncOperation& operation,
                                                       pm::SV3ImportSession& session) {
    // An operation without an identifier gets type 0, which matches no case: it is logged and
    // skipped, and the import goes on.
    const int32_t type = operation.starfoldId() ? operation.starfoldId()->mediaObjectType() : 0;
    switch (type) {
    case kMediaItemObject:
        return processMediaItemOperation(operation, session);
    case kPlaylistObject:
        return processPlaylistOperation(operation, session);
    default:
        importLog().error("unknown object type %d", type);
        return true;
    }
}

// Begins the session on the first call and returns true at once on later ones. Waiting for the
// first operation lets the header supply the package count and the reset flag. syncSessionStarted_
// also tells finishImport whether there is a session to finish.
bool SVDProtoSyncImportOperation::beginSession(pm::SV3ImportSession& session) {
    if (syncSessionStarted_)
        return true;
    if (!session.begin(totalSyncPackageCount_, syncType_ == kResetSync)) {
        importLog().error("failed to begin import session");
        return false;
    }
    syncSessionStarted_ = true;
    return true;
}

// Turns one operation into a track item and passes it to the session. A failure to begin the
// session skips the switch and shares the error log with failed operations.
bool SVDProtoSyncImportOperation::processMediaItemOperation(const pm::QMPSyncOperation& operation,
                                                            pm::SV3ImportSession& session) {
    bool ok = beginSession(session);
    if (ok) {
        const auto& library = import()->library();
        switch (operation.operationType()) {
        case kInsert:
            ok = insertTrack(std::make_shared<SVDProtoSyncTrackImportItem>(
                                 library, operation.starfoldId(), operation.mediaItem(),
                                 isServerImport_, libraryIDs_),
                             session);
            break;
        case kUpdate:
            ok = updateTrack(std::make_shared<SVDProtoSyncTrackImportItem>(
                                 library, operation.starfoldId(), operation.mediaItem(),
                                 isServerImport_, libraryIDs_),
                             session);
            break;
        case kDelete:
            // A delete needs just the identifier, so any media item the operation carries is not
            // passed on.
            ok = session.removeTrack(std::make_shared<SVDProtoSyncDeleteImportItem>(
                library, operation.starfoldId(), libraryIDs_));
            break;
        default:
            // An unknown operation type is skipped as a success, but the session has begun by now
            // and finishImport will finish it.
            return true;
        }
    }
    if (!ok)
        importLog().error("failed to process media sync operation");
    return ok;
}

// Adds the track and remembers its sync id when 0x6000009 is set and 0x6000030 is 0. For example,
// values 12 and 0 put the id in the set, while 12 and 1 don't. The actual unlinking waits for
// finishImport, after the session is finished, and the set keeps an id once however often it is
// inserted.
bool SVDProtoSyncImportOperation::insertTrack(
    const std::shared_ptr<SVDProtoSyncTrackImportItem>& item, pm::SV3ImportSession& session) {
    const bool ok = session.addTrack(item);
    if (item->getIntegerValue(0x6000009) != 0 && item->getIntegerValue(0x6000030) == 0) {
        importLog().notice("Adding track with longtale_id:%lld, store_item_id:%lld, "
                           "cloud_available:%lld, sync_id:%lld for possible removal",
                           (long long)item->getIntegerValue(0x6000009),
                           (long long)item->getIntegerValue(0x6000001),
                           (long long)item->getIntegerValue(0x6000030),
                           (long long)item->getIntegerValue(0x600000c));
        syncIdsToUnlink_.insert(item->getIntegerValue(0x600000c));
    }
    return ok;
}

// A local sync passes the session's result on, so a failed update fails the import. A server
// import treats the failure as an update for a track that is gone: it logs it, leaves out the
// stats and continues.
bool SVDProtoSyncImportOperation::updateTrack(
    const std::shared_ptr<SVDProtoSyncTrackImportItem>& item, pm::SV3ImportSession& session) {
    item->setIsCompleteItem(false);
    const bool updated = session.updateTrack(item, false);
    if (!isServerImport_)
        return updated;
    if (!updated) {
        importLog().error("ignoring failed update for deleted track");
        return true;
    }
    return applyServerStats(*item);
}

// Applies what a server update carries beyond the session's own update. Plays and skips are
// increments, not totals: 3 plays on a user count of 10 give 13, and the recent count also rises
// by 3. The statement is skipped when neither value is above 0.
bool SVDProtoSyncImportOperation::applyServerStats(const SVDProtoSyncTrackImportItem& item) {
    bool ok = true;
    const int64_t plays = item.getIntegerValue(0x5000005);
    const int64_t skips = item.getIntegerValue(0x500000c);
    if (plays > 0 || skips > 0) {
        platform::Error error;
        const auto n = [](int64_t v) { return platform::Value(static_cast<long long>(v)); };
        ok = connection_->executeUpdate(
            "UPDATE item_stats SET play_count_user = play_count_user + ?, play_count_recent = "
            "play_count_recent + ?, skip_count_user = skip_count_user + ?, skip_count_recent = "
            "skip_count_recent + ? WHERE item_pid = ?",
            {n(plays), n(plays), n(skips), n(skips), n(item.getPersistentID())}, &error);
        if (!ok)
            importLog().error("failed to apply stats updates. err=%{public}@", error.description());
    }
    // 0x5000012 decides whether the liked state is written at all, so a value of 0 in 0x5000011
    // can still be stored. A track that isn't found is passed over, and nothing here changes the
    // returned result.
    if (item.getIntegerValue(0x5000012) != 0) {
        const auto& library = import()->library();
        auto found = pm::SV3Track::anyInLibrary(
            library, equalTo(pm::SV3EntityPropertyPersistentID, item.getPersistentID()), 3);
        if (found)
            pm::SV3Track(*found, library)
                .setValueForProperty(
                    platform::Value(static_cast<long long>(item.getIntegerValue(0x5000011))),
                    pm::SV3TrackPropertyLikedState);
    }
    return ok;
}

// Works like processMediaItemOperation, except that one item class serves insert, update and
// delete alike, and the session's result is returned for server imports too.
bool SVDProtoSyncImportOperation::processPlaylistOperation(const pm::QMPSyncOperation& operation,
                                                           pm::SV3ImportSession& session) {
    bool ok = beginSession(session);
    if (ok) {
        auto item = std::make_shared<SVDProtoSyncContainerImportItem>(
            import()->library(), operation.starfoldId(), operation.playlist(), isServerImport_,
            libraryIDs_);
        switch (operation.operationType()) {
        case kInsert:
            ok = session.addContainer(item);
            break;
        case kUpdate:
            item->setIsCompleteItem(false);
            ok = session.updateContainer(item, false);
            break;
        case kDelete:
            ok = session.removeContainer(item);
            break;
        default:
            return true;
        }
    }
    if (!ok)
        importLog().error("failed to process playlist sync operation");
    return ok;
}

// Deletes the files of tracks that insertTrack noted and clears their locations. A track has to
// meet all three conditions: its sync id is in the set, it is local, and its protection type is
// kUnlinkedProtectionType. The caller makes sure the set isn't empty.
void SVDProtoSyncImportOperation::unlinkUnavailableMediaItems() {
    std::vector<platform::Value> ids;
    for (int64_t id : syncIdsToUnlink_)
        ids.emplace_back(static_cast<long long>(id));
    const auto& library = import()->library();
    auto query = pm::SV3Track::unrestrictedAllItemsQueryWithlibrary(
        library,
        pm::SV3AllCompoundPredicate::predicateMatchingPredicates(
            {pm::SV3ContainmentPredicate::predicateWithProperty(pm::SV3TrackPropertySyncID,
                                                                std::move(ids)),
             equalTo(pm::SV3TrackPropertyIsLocal, 1),
             equalTo(pm::SV3TrackPropertyStoreProtectionType, kUnlinkedProtectionType)}),
        {});
    // The ids are collected first and acted on after the enumeration has ended, so rows are not
    // changed while the query is still walking them.
    std::vector<int64_t> unavailable;
    query.enumeratePersistentIDsAndProperties(
        {}, *connection_, [&](int64_t id, const auto&, bool*) {
            importLog().notice("Track with persistent_id:%lld, protection "
                               "type: %d is local on device with no "
                               "backing cloud asset",
                               (long long)id, int(kUnlinkedProtectionType));
            unavailable.push_back(id);
        });
    if (unavailable.empty())
        return;
    importLog().notice("Found %lu unavailable tracks to unlink", (unsigned long)unavailable.size());
    // Paths are gathered before the locations are cleared below. The set drops duplicates, so a
    // path reported for several tracks is listed and deleted once; absent and empty paths are left
    // out.
    std::set<std::string> paths;
    pm::SV3Track::enumeratePathsToDeleteFromLibrary(
        *library, unavailable, *connection_,
        [&](const std::optional<std::string>& path, int64_t, bool, int64_t) {
            if (path && !path->empty())
                paths.insert(*path);
        });
    std::string listed;
    for (const auto& path : paths)
        listed += (listed.empty() ? "" : ", ") + path;
    importLog().notice("Deleting assets with protection type = %d that are no longer cloud "
                       "available: %{public}@",
                       int(kUnlinkedProtectionType), listed);
    pm::SV3DeleteAssetsAtPaths(std::vector<std::string>(paths.begin(), paths.end()));
    // A failure is logged and doesn't change the import's result, since this method returns
    // nothing to finishImport.
    if (!pm::SV3Track::clearLocationFromLibrary(*library, unavailable, *connection_))
        importLog().notice(
            "Failed to clear location for unavailable tracks with asset protection type = %d",
            int(kUnlinkedProtectionType));
}

} // namespace songvaultd
