/*
 * Looks up the scheduler's classes and constants at run time and uses them to build and submit an
 * activity that launches a watch app. The constructor does the look-up and sets scheduler_ last,
 * so a non-null scheduler_ vouches for the two class tables that submitLaunchActivity() calls
 * through.
 */
#include "connectivity/daemon/TQDActivityScheduler.h"

#include "connectivity/daemon/TQDDaemonLog.h"
#include "platform/activityscheduler/TASInstall.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/DevicePath.h"

#include <chrono>
#include <dlfcn.h>

namespace connectivity {

namespace {

namespace tas = platform::activityscheduler;

constexpr double kLaunchWindowSeconds = 600;
constexpr const char* kActivityNamePrefix = "com.velbin.tetherlink.";

// dlsym returns a symbol's address, so a constant arrives as a pointer to its value and is
// dereferenced by the caller. A null library is stopped here because dlsym may take a null handle
// as the default search scope.
template <class T> const T* resolve(void* library, const char* name) {
    return library ? static_cast<const T*>(dlsym(library, name)) : nullptr;
}

} // namespace

TQDActivityScheduler& TQDActivityScheduler::shared() {
    // Allocated and never deleted, so the library is not unloaded during exit while pointers into
    // it may still be used.
    static TQDActivityScheduler* binding = new TQDActivityScheduler(platform::DevicePath(tas::kTASLibraryPath));
    return *binding;
}

TQDActivityScheduler::TQDActivityScheduler(const std::string& libraryPath)
    : library_(dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!library_) {
        daemonLog().error("no activity scheduler: %{public}@", std::string(dlerror()));
        return;
    }
    schedulerClass_ = resolve<TASSchedulerClass>(library_, tas::kSchedulerClassName);
    activityClass_ = resolve<TASActivityClass>(library_, tas::kActivityClassName);
    fileProtectionClass_ = resolve<TASFileProtectionClass>(library_, tas::kFileProtectionClassName);
    // A missing constant is not fatal: the member keeps its default of 0 or null.
    if (auto* value = resolve<int64_t>(library_, tas::kSchedulingPriorityUtilityName))
        priorityUtility_ = *value;
    if (auto* value = resolve<const char*>(library_, tas::kLaunchReasonTetherlinkPendingDataName))
        launchReasonPendingData_ = *value;
    if (auto* value = resolve<int64_t>(library_, tas::kActivityDurationShortName))
        durationShort_ = *value;
    if (schedulerClass_ && activityClass_)
        scheduler_ = schedulerClass_->sharedScheduler();
}

TQDActivityScheduler::~TQDActivityScheduler() {
    if (library_)
        dlclose(library_);
}

bool TQDActivityScheduler::submitLaunchActivity(const std::string& watchAppBundleID, bool forComplication) {
    if (!scheduler_)
        return false;
    daemonLog().notice("creating launch activity for %{public}@", watchAppBundleID);
    const double now = std::chrono::duration<double>(platform::Clock::wallNow().time_since_epoch()).count();
    const std::string name = kActivityNamePrefix + watchAppBundleID;
    // The window is given in seconds since the epoch: a call at 1000 covers 1000 to 1600. A null
    // launch reason is passed as an empty string.
    TASActivity* activity = activityClass_->applicationLaunchActivityWithName(
        name.c_str(), priorityUtility_, watchAppBundleID.c_str(), launchReasonPendingData_ ? launchReasonPendingData_ : "",
        durationShort_, now, now + kLaunchWindowSeconds);
    if (!activity)
        return false;
    // A complication launch does not wait for the device to be idle; other launches do.
    activityClass_->setRequiresDeviceInactivity(activity, !forComplication);
    activityClass_->setShouldBeCanceledAfterDeadline(activity, false);
    const char* related[] = {watchAppBundleID.c_str()};
    activityClass_->setRelatedApplications(activity, related, 1);
    if (fileProtectionClass_)
        activityClass_->setFileProtection(activity, fileProtectionClass_->completeUntilFirstUserAuthentication());
    bool submitted = schedulerClass_->submitActivity(scheduler_, activity);
    // The activity is released whether or not it was accepted.
    activityClass_->release(activity);
    return submitted;
}

} // namespace connectivity
