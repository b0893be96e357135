#pragma once

#include "platform/dispatch/JXOperation.h"

#include <memory>

namespace platform::medialib {
class SV3Tunestack;
}
namespace platform::svcmgr {
class Activity;
}

namespace songvaultd {

// The daily housekeeping of one library: orphaned tracks, the artwork folder's clean-up, then
// a pass converting its artwork to ASTC. Runs once, on the maintenance queue; the activity
// (none for a client's request) is done when it ends.
class SVDMaintenanceTasksOperation : public platform::dispatch::JXOperation {
public:
    using LibraryPtr = std::shared_ptr<platform::medialib::SV3Tunestack>;
    using ActivityPtr = std::shared_ptr<platform::svcmgr::Activity>;

    // The clean-up's option mask: every clean-up the library knows but the first.
    static constexpr unsigned kArtworkCleanupOptions = 30;

    static std::shared_ptr<SVDMaintenanceTasksOperation> initWithLibrary(LibraryPtr library,
                                                                         ActivityPtr activity);

    const LibraryPtr& library() const { return library_; }
    const ActivityPtr& activity() const { return activity_; }
    void main() override;

private:
    SVDMaintenanceTasksOperation(LibraryPtr library, ActivityPtr activity);

    const LibraryPtr library_;
    const ActivityPtr activity_;
};

} // namespace songvaultd
