#pragma once

#include "platform/activityscheduler/TASActivityScheduler.h"

#include <cstdint>
#include <string>

namespace connectivity {

// The platform's activity scheduler, which the daemon does not link: its library is loaded
// once from the device root with immediate binding and each class and constant is resolved
// once. Without the library there is no scheduler and wake-ups do nothing.
class TQDActivityScheduler {
public:
    // The process's binding, loaded on first use.
    static TQDActivityScheduler& shared();
    explicit TQDActivityScheduler(const std::string& libraryPath);
    ~TQDActivityScheduler();
    TQDActivityScheduler(const TQDActivityScheduler&) = delete;
    TQDActivityScheduler& operator=(const TQDActivityScheduler&) = delete;

    bool hasScheduler() const { return scheduler_ != nullptr; }
    // Submits the launch activity that wakes the watch app within the next ten minutes; false
    // when there is no scheduler or it refused the activity.
    bool submitLaunchActivity(const std::string& watchAppBundleID, bool forComplication);

private:
    void* library_ = nullptr;
    const TASSchedulerClass* schedulerClass_ = nullptr;
    const TASActivityClass* activityClass_ = nullptr;
    const TASFileProtectionClass* fileProtectionClass_ = nullptr;
    int64_t priorityUtility_ = 0;
    const char* launchReasonPendingData_ = nullptr;
    int64_t durationShort_ = 0;
    TASScheduler* scheduler_ = nullptr;
};

} // namespace connectivity
