// The service's backup and restore requests: each holds the lock for its whole run, on a
// serial queue of its own, so a second request waits for the first and then finds the
// library unlocked again.
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"
#include "platform/log/Format.h"
#include "platform/medialib/SV3SuicidePact.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/medialib/SVLog.h"
#include "platform/mediaservices/JTRTUBETransaction.h"
#include "songlibrary/Daemon/backup/SVDBackupController.h"
#include "songlibrary/Daemon/service/SVDClient.h"
#include "songlibrary/Daemon/service/SVDQueues.h"
#include "songlibrary/Daemon/service/SVDSongvaultService.h"

#include <chrono>
#include <filesystem>

namespace songvaultd {

namespace medialib = platform::medialib;
using platform::log::format;

namespace {

// The library's clients get this long to let go of its files before they are replaced.
constexpr auto kRestoreClientExitWait = std::chrono::seconds(4);

const platform::log::Logger& serviceLog() {
    return medialib::SVLogForCategory(medialib::SVLogCategoryGeneral);
}

// The queue is created on first use and deliberately never destroyed, so work still running at
// process exit cannot meet a destroyed queue. One serial queue is shared by backups and restores
// of all libraries.
const std::shared_ptr<platform::dispatch::Queue>& backupQueue() {
    static const auto* queue = new std::shared_ptr<platform::dispatch::Queue>(
        platform::dispatch::Queue::serial(kSVDBackupQueue));
    return *queue;
}

std::string backupsFolder() {
    return medialib::SV3Tunestack::pathForResourceFileOrFolder(medialib::SV3ResourceBackups);
}

// Gives the short name used for the transaction and the lock, such as "Backup of Songs.db".
std::string lastComponent(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

} // namespace

void SVDSongvaultService::performBackupOfDatabase(const std::optional<std::string>& path,
                                                  SuccessReply reply) {
    serviceLog().notice("Received request to backup database at path %{public}@",
                        path.value_or("(null)"));
    // The reply goes along so that a refusal can be answered there; this method just returns. Past
    // this check the optional path is read without a further test.
    auto hostPath = admittedPath(path, "a backup", reply);
    if (!hostPath)
        return;
    // The work runs later on the backup queue, so it holds copies of what it needs and no
    // reference to this call's arguments. The host path goes to the controller, the requested path
    // to the log.
    auto work = [hostPath = *hostPath, path = *path,
                 libraryPaths = mediaLibraryPath_](platform::Error* error) {
        SVDBackupController controller(hostPath, backupsFolder(), libraryPaths);
        const bool ok = controller.performBackupWithError(error);
        if (ok)
            serviceLog().notice("Successfully performed backup of database at path %{public}@",
                                path);
        else
            serviceLog().error("Failed to perform backup of database at path %{public}@", path);
        return ok;
    };
    performLockedBackupWork(format("Backup of %@", lastComponent(*path)),
                            "Failed to lock database for backup. %{public}@", std::move(work),
                            std::move(reply));
}

void SVDSongvaultService::performRestoreOfLatestBackupForDatabase(
    const std::optional<std::string>& path, SuccessReply reply) {
    serviceLog().notice("Received request to restore latest backup for database at path "
                        "%{public}@",
                        path.value_or("(null)"));
    auto hostPath = admittedPath(path, "a restore", reply);
    if (!hostPath)
        return;
    // All of this runs only once the lock is held, so a refused lock ends no client. The order
    // matters: clients are told to go, get time to close the files, and only then does the
    // controller replace them.
    auto work = [hostPath = *hostPath, path = *path,
                 libraryPaths = mediaLibraryPath_](platform::Error* error) {
        serviceLog().notice("Killing media library clients to prepare for restore...");
        medialib::SV3SuicidePact::sharedPact().execute();
        platform::Clock::sleepFor(kRestoreClientExitWait);
        SVDBackupController controller(hostPath, backupsFolder(), libraryPaths);
        // A local error lets the failure be described in the log before it is passed on.
        platform::Error failure;
        const bool ok = controller.performRestoreFromLastBackupWithError(&failure);
        if (ok)
            serviceLog().notice("Successfully restored from backup of database at path "
                                "%{public}@",
                                path);
        else
            serviceLog().error("Failed to restore from backup of database at path %{public}@ - "
                               "%{public}@",
                               path, failure.description());
        platform::setError(error, failure);
        return ok;
    };
    performLockedBackupWork(format("Restore of %@", lastComponent(*path)),
                            "Failed to lock database for restore. %{public}@", std::move(work),
                            std::move(reply));
}

// The daemon holds the lock itself, so a caller that goes away mid-run does not unlock the
// library while its files are being replaced.
void SVDSongvaultService::performLockedBackupWork(const std::string& name, const char* lockFailure,
                                                  std::function<bool(platform::Error*)> work,
                                                  SuccessReply reply) {
    // Made before the work is queued, so the transaction also covers the time spent waiting behind
    // an earlier request. Both ways out of the block end it explicitly, after the reply.
    auto keepAlive = std::make_shared<platform::mediaservices::JTRTUBETransaction>(name);
    // The block holds a shared reference to the service, which keeps it alive until the run is
    // over. lockFailure is captured as a bare pointer, so callers must pass text that outlives the
    // queue's wait, as the string literals above do. It must also have one placeholder, for the
    // refusal's description.
    backupQueue()->async([self = shared_from_this(), name, lockFailure, work = std::move(work),
                          reply = std::move(reply), keepAlive]() mutable {
        // On a refusal the work is never called and there is nothing to unlock; the caller gets
        // the refusal itself as the error.
        if (auto refused = self->lockFor(name, SVDClient::daemonClient())) {
            serviceLog().error(lockFailure, refused->description());
            reply(false, refused);
            keepAlive->end();
            return;
        }
        platform::Error error;
        const bool ok = work(&error);
        // The lock is released before the reply, so a caller that reacts to the answer with a new
        // request does not run into the lock of this one. It is released whether the work
        // succeeded or not.
        self->unlock();
        // The error is attached only on failure, so whatever the work left in it after a success
        // is not sent.
        reply(ok, ok ? platform::tube::MaybeError() : platform::tube::MaybeError(error));
        keepAlive->end();
    });
}

} // namespace songvaultd
