/*
 * Runs a library's housekeeping as one operation, each step finishing before the next begins. The
 * factory binds the library and an optional activity for the operation's lifetime, and main()
 * passes both to the artwork conversion, the only step that can be asked to stop early. As that
 * conversion waits for each image, the operation occupies its thread until the end.
 */
#include "songlibrary/Daemon/maintenance/SVDMaintenanceTasksOperation.h"

#include "platform/dispatch/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/medialib/SV3Artwork.h"
#include "platform/medialib/SV3OrphanedTracks.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/medialib/SVLog.h"
#include "platform/svcmgr/Activity.h"
#include "songlibrary/Daemon/maintenance/SVDArtworkConversionPass.h"

namespace songvaultd {

namespace medialib = platform::medialib;

namespace {

constexpr double kOrphanAge = 604800; // seven days

const platform::log::Logger& maintenanceLog() {
    return medialib::SVLogForCategory(medialib::SVLogCategoryService);
}

} // namespace

std::shared_ptr<SVDMaintenanceTasksOperation>
SVDMaintenanceTasksOperation::initWithLibrary(LibraryPtr library, ActivityPtr activity) {
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<SVDMaintenanceTasksOperation>(
        new SVDMaintenanceTasksOperation(std::move(library), std::move(activity)));
}

SVDMaintenanceTasksOperation::SVDMaintenanceTasksOperation(LibraryPtr library, ActivityPtr activity)
    : library_(std::move(library)), activity_(std::move(activity)) {}

void SVDMaintenanceTasksOperation::main() {
    const auto now = platform::Date::fromSystemClock(platform::Clock::wallNow());
    maintenanceLog().notice(
        "[MaintenanceTasksOperation] Removing orphaned tracks before %{public}@",
        platform::Date(now.secondsSinceReference() - kOrphanAge));
    maintenanceLog().notice("Skipping track de-orphaning on the watch.");
    // Without a library the work is skipped, but an activity is still reported as done below.
    if (library_) {
        maintenanceLog().notice("[MaintenanceTasksOperation] Removing orphaned assets");
        medialib::SV3OrphanedTracks::removeOrphanedTracks(*library_);
        maintenanceLog().notice(
            "[MaintenanceTasksOperation] Cleaning up artwork for maintenance activity.");
        medialib::SV3Artwork::cleanupArtworkWithOptions(*library_, kArtworkCleanupOptions);
        maintenanceLog().notice("[MaintenanceTasksOperation] Start maintenance activity to "
                                "convert existing artwork to ASTC.");
        // Comes after the clean-up, so no conversion is spent on files that the clean-up has
        // removed. The pass is a temporary, so its step count and failure lists start empty each
        // time.
        SVDArtworkConversionPass(library_, activity_).run();
    }
    maintenanceLog().notice("[MaintenanceTasksOperation] All maintenance completed.");
    if (activity_ && !activity_->setState(platform::svcmgr::ActivityState::Done))
        maintenanceLog().error(
            "[MaintenanceTasksOperation] Failed to set state of maintenance activity to DONE.");
}

} // namespace songvaultd
