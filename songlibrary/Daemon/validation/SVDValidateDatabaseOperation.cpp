/*
 * Brings a library database to the current schema in main, then runs the completion blocks that
 * callers attached. main truncates the files if asked, validates, and for a database with a newer
 * schema on an internal install may ask the user, delete the database and validate once more.
 * Validation asks the library what it needs, takes the preprocessing or the schema path, and
 * tidies up when that worked. The block list and blocksTaken_ are touched only on queue_; success_
 * and error_ are written at the end of main, so read them from a completion block or later.
 */
#include "songlibrary/Daemon/validation/SVDValidateDatabaseOperation.h"

#include "platform/log/Format.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseException.h"
#include "platform/medialib/SV3OrphanedTracks.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/medialib/SVLog.h"
#include "platform/notify/Notify.h"
#include "songlibrary/Daemon/service/SVDSongvaultProtocol.h"
#include "songlibrary/Daemon/service/SVWriterError.h"

namespace songvaultd {

using platform::Error;
namespace medialib = platform::medialib;
namespace mediaservices = platform::mediaservices;

namespace {

const platform::log::Logger& validationLog() {
    return medialib::SVLogForCategory(medialib::SVLogCategoryGeneral);
}

constexpr const char* kRebuildMessage =
    "The media library service has detected that this device has been downgraded from a newer "
    "operating system version. The service does not support migration back to previous "
    "versions.\n\nPlease either erase-install the desired version of the operating system, or "
    "select the option to let the service rebuild your media library database. This WILL erase "
    "your media library on this device.\n\n[This dialog is shown for internal users only.]";

// Both must match, because a code has a meaning only within its own domain. This is the one
// failure that can lead to the rebuild question; main treats every other one as final.
bool isNewerSchema(const Error& error) {
    return error.domain() == medialib::SV3DatabaseErrorDomain &&
           error.code() == medialib::SV3DatabaseErrorNewerSchema;
}

} // namespace

std::shared_ptr<SVDValidateDatabaseOperation>
SVDValidateDatabaseOperation::initWithLibrary(LibraryPtr library,
                                              SVDValidationCollaborators collaborators) {
    auto operation = std::shared_ptr<SVDValidateDatabaseOperation>(
        new SVDValidateDatabaseOperation(std::move(library), std::move(collaborators)));
    // The operation holds its completion block, so a strong pointer captured here would make the
    // operation own itself and it would never be freed.
    std::weak_ptr<SVDValidateDatabaseOperation> weak = operation;
    // The qualified call is needed because this class has a setCompletionBlock of its own, which
    // would put the block into completionBlocks_ instead of handing it to the base class. This
    // single base block then runs the whole list.
    operation->JXOperation::setCompletionBlock([weak] {
        if (auto self = weak.lock())
            for (const auto& block : self->takeCompletionBlocks())
                block();
    });
    return operation;
}

SVDValidateDatabaseOperation::SVDValidateDatabaseOperation(LibraryPtr library,
                                                           SVDValidationCollaborators collaborators)
    : queue_(platform::dispatch::Queue::serial("SVDValidateDatabaseOperation")),
      library_(std::move(library)), collaborators_(std::move(collaborators)) {}

void SVDValidateDatabaseOperation::addCompletionBlock(Block block) {
    queue_->sync([&] { completionBlocks_.push_back(std::move(block)); });
}

bool SVDValidateDatabaseOperation::addCompletionBlockIfNotFinished(Block block) {
    bool added = false;
    // Check and append are one step on the queue that takeCompletionBlocks also uses. A block is
    // either in the list before it is taken, or it is refused and false tells the caller that the
    // operation will not run it.
    queue_->sync([&] {
        if (blocksTaken_)
            return;
        completionBlocks_.push_back(std::move(block));
        added = true;
    });
    return added;
}

std::vector<SVDValidateDatabaseOperation::Block>
SVDValidateDatabaseOperation::takeCompletionBlocks() {
    std::vector<Block> taken;
    // Marking and copying happen together, so no block can slip in between them unnoticed. The
    // copy is run after sync has returned, which lets a completion block use the methods that go
    // through queue_ itself. The list stays filled, and completionBlocks() still shows it
    // afterwards.
    queue_->sync([&] {
        blocksTaken_ = true;
        taken = completionBlocks_;
    });
    return taken;
}

void SVDValidateDatabaseOperation::removeAllCompletionBlocks() {
    queue_->sync([&] { completionBlocks_.clear(); });
}

std::vector<SVDValidateDatabaseOperation::Block>
SVDValidateDatabaseOperation::completionBlocks() const {
    std::vector<Block> copy;
    queue_->sync([&] { copy = completionBlocks_; });
    return copy;
}

void SVDValidateDatabaseOperation::setCompletionBlock(Block block) {
    removeAllCompletionBlocks();
    addCompletionBlock(std::move(block));
}

void SVDValidateDatabaseOperation::main() {
    Error error;
    bool ok = true;
    // A failed truncation skips validation and goes to the failure handling below with its own
    // writer error.
    if (truncateBeforeValidating_)
        ok = truncateDatabaseFileForLibrary(&error);
    if (ok)
        ok = validateCatchingExceptions(&error);
    if (!ok) {
        validationLog().notice("[SVValidateDatabaseOperation] Validation error: %{public}@",
                               error.description());
        // Stays false unless the schema is newer, the install is internal and the user pressed the
        // button. Deleting the library needs all three.
        bool agreed = false;
        if (isNewerSchema(error) && collaborators_.isInternalInstall()) {
            validationLog().notice("[SVValidateDatabaseOperation] Device is running an internal "
                                   "install. Asking user for permission to rebuild.");
            agreed = internalUserAgreesToRebuildUnmigratableDatabase();
        }
        if (agreed) {
            validationLog().notice("[SVValidateDatabaseOperation] User agrees to rebuild. "
                                   "Deleting database and re-attempting validation.");
            library_->databaseConnectionAllowingWrites(
                true, [](medialib::SV3DatabaseConnection& c) { c.deleteDatabase(); });
            // Readers still open on the deleted files would fail every later read.
            library_->reconnectToDatabase();
            // The second attempt may fail without filling in an error, and the newer-schema error
            // of the first would then be reported for it. A failure here is final, as nothing asks
            // or retries again.
            error = Error();
            ok = validateCatchingExceptions(&error);
        } else {
            validationLog().notice("[SVValidateDatabaseOperation] User did not want to rebuild "
                                   "database. Preparing for nuclear meltdown.");
        }
    }
    // Waiters must test success() and not the presence of error(). If createIndexes fails, for
    // example, success_ is false while error_ stays empty.
    success_ = ok;
    // The preprocessing steps fail without an error object.
    if (!ok && !error.domain().empty())
        error_ = error;
}

bool SVDValidateDatabaseOperation::truncateDatabaseFileForLibrary(Error* error) {
    const std::string& path = library_->databasePath();
    validationLog().notice(
        "[SVValidateDatabaseOperation] *** Truncating database files at path: %{public}@ ***",
        path);
    validationLog().notice(
        "[SVValidateDatabaseOperation] Closing all local database connections...");
    // The order matters: this process closes its own connections, the others are told, and the
    // wait (two seconds by default) gives them time to close theirs. Truncating sooner would empty
    // the files under connections that are still open.
    library_->connectionPool().closeAllConnections();
    validationLog().notice(
        "[SVValidateDatabaseOperation] Notifying other clients about database deletion...");
    notify_post(SVSongvaultWillDeleteDatabaseNotification);
    platform::Clock::sleepFor(collaborators_.truncationWait);
    validationLog().notice("[SVValidateDatabaseOperation] Performing truncation...");
    if (collaborators_.truncateDatabase(path)) {
        validationLog().notice("[SVValidateDatabaseOperation] Truncation successful");
        return true;
    }
    validationLog().notice("[SVValidateDatabaseOperation] Failed to truncate database files.");
    *error = writerErrorWithCode(SVWriterErrorDatabaseException, SVWriterWords::kTruncationFailed);
    return false;
}

// Turns a thrown SV3DatabaseException into the same false-plus-error result as an ordinary
// failure, so main has one path for both. Other exception types pass through. The error pointer
// must not be null, since the handler writes through it.
bool SVDValidateDatabaseOperation::validateCatchingExceptions(Error* error) {
    try {
        return validateLibraryDatabaseIfNecessary(error);
    } catch (const medialib::SV3DatabaseException& e) {
        *error = writerErrorWithCode(
            SVWriterErrorDatabaseException,
            platform::log::format("*** Database Exception: %@", e.description()));
        return false;
    }
}

bool SVDValidateDatabaseOperation::validateLibraryDatabaseIfNecessary(Error* error) {
    bool needsPreprocessing = false;
    bool needsSchemaUpdates = false;
    // Both questions are asked on one connection that allows no writes, and the answers are kept
    // for the choice below.
    library_->databaseConnectionAllowingWrites(false, [&](medialib::SV3DatabaseConnection& c) {
        needsPreprocessing = library_->requiresNonSchemaUpdatesOnConnection(c);
        needsSchemaUpdates = library_->requiresSchemaOnlyUpdatesOnConnection(c);
    });
    const std::string& path = library_->databasePath();
    bool ok = true;
    // Preprocessing wins when both flags are set, and the schema update is not lost by it:
    // performDatabasePreprocessing starts with the same coerceValidDatabaseWithError call that
    // performSchemaUpgrade makes. With both true, the schema is brought up first and the sort map,
    // indexes and playlist names follow.
    if (needsPreprocessing) {
        validationLog().notice(
            "Database requires preprocessing before schema updates for library at path %{public}@",
            path);
        ok = performDatabasePreprocessing(error);
    } else if (needsSchemaUpdates) {
        validationLog().notice("Database requires schema upgrades for library at path %{public}@",
                               path);
        ok = performSchemaUpgrade(error);
    }
    if (!ok)
        return false;
    // Reached also when neither flag was set, so this tidying is part of every successful
    // validation. A failed step has returned above, which keeps these writes away from a database
    // that was not brought up to date.
    library_->databaseConnectionAllowingWrites(true, [&](medialib::SV3DatabaseConnection& c) {
        library_->validateSortMapUnicodeVersionOnConnection(c);
        c.executeUpdate("DELETE FROM entity_revision WHERE entity_pid=0");
    });
    medialib::SV3OrphanedTracks::removeOrphanedTracksOnlyInCaches(*library_, false);
    return true;
}

bool SVDValidateDatabaseOperation::performSchemaUpgrade(Error* error) {
    validationLog().notice(
        "[SVValidateDatabaseOperation] Upgrading schema for library at path %{public}@",
        library_->databasePath());
    return library_->coerceValidDatabaseWithError(error);
}

bool SVDValidateDatabaseOperation::performDatabasePreprocessing(Error* error) {
    validationLog().notice(
        "[SVValidateDatabaseOperation] Preprocessing database for library at path %{public}@",
        library_->databasePath());
    // The schema has to be valid before the steps below work on it, and the writer is checked out
    // only after this call is through.
    if (!library_->coerceValidDatabaseWithError(error))
        return false;
    // The writer held for this thread, so the three steps nest in the one transaction
    // instead of waiting for the writer it holds.
    auto& pool = library_->connectionPool();
    auto writer = pool.connectionForWriting(true, true, true);
    // Gives the writer back on every way out, including an exception thrown by a step. Without it
    // the connection would never be checked in and the pool could not lend it again.
    struct CheckIn {
        medialib::SV3ConnectionPool& pool;
        medialib::SV3ConnectionPool::ConnectionPtr connection;
        ~CheckIn() { pool.checkInDatabaseConnection(connection); }
    } checkIn{pool, writer};
    bool result = true;
    // The chain stops at the first step that fails, and result carries that out of the block. If
    // createIndexes returns false, the playlist names are not touched, and both the block and the
    // method return false with error left as it was.
    library_->performDatabaseTransactionWithBlock([&](medialib::SV3DatabaseConnection&) {
        if (!(result = library_->updateSortMap()))
            validationLog().notice(
                "[SVValidateDatabaseOperation] [Preprocessing] Failed to update sort map.");
        else if (!(result = library_->createIndexes()))
            validationLog().notice(
                "[SVValidateDatabaseOperation] [Preprocessing] Failed to create indexes.");
        else if (!(result = library_->updateSystemPlaylistNamesForCurrentLanguage()))
            validationLog().notice("[SVValidateDatabaseOperation] [Preprocessing] Failed to "
                                   "update system playlist names for current language.");
        return result;
    });
    return result;
}

bool SVDValidateDatabaseOperation::internalUserAgreesToRebuildUnmigratableDatabase() {
    // No dialog is shown unless the first process runs and the second does not; the answer is then
    // simply no.
    if (!collaborators_.isProcessRunning("Launchyard") ||
        collaborators_.isProcessRunning("com.velbin.carryover"))
        return false;
    mediaservices::JTRSystemDialogOptions options{"Unmigratable Media Library", kRebuildMessage,
                                                  "Rebuild Library", "Ignore"};
    // Blocks the operation until a button is pressed or the wait is over, 300 seconds by default.
    // Just the default button, "Rebuild Library", counts as consent; a timeout comes back as kNone
    // and means no.
    return collaborators_.askUser(options, collaborators_.rebuildDialogWait) ==
           mediaservices::JTRSystemDialogResponse::kDefault;
}

} // namespace songvaultd
