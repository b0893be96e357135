#pragma once

#include <cstddef>
#include <cstdint>

// The activity scheduler's interface as its library exports it. Clients do not link the
// library: they load it at run time and look up each class and constant by its exported name
// (the string beside it), so a missing library or name simply leaves them null or zero.
extern "C" {

struct TASScheduler;
struct TASActivity;
struct TASFileProtection;

// "_TASScheduler"
struct TASSchedulerClass {
    TASScheduler* (*sharedScheduler)();
    // Takes the activity for scheduling; false when it cannot be kept. The caller still
    // releases it.
    bool (*submitActivity)(TASScheduler* scheduler, const TASActivity* activity);
};

// "_TASActivity"
struct TASActivityClass {
    // Dates are seconds since 1970. The caller releases the activity.
    TASActivity* (*applicationLaunchActivityWithName)(const char* name, int64_t priority,
                                                      const char* application, const char* reason,
                                                      int64_t duration, double startingAfter,
                                                      double startingBefore);
    void (*setRequiresDeviceInactivity)(TASActivity* activity, bool required);
    void (*setShouldBeCanceledAfterDeadline)(TASActivity* activity, bool cancel);
    void (*setRelatedApplications)(TASActivity* activity, const char* const* bundleIDs,
                                   size_t count);
    void (*setFileProtection)(TASActivity* activity, const TASFileProtection* protection);
    void (*release)(TASActivity* activity);
};

// "_TASFileProtection"
struct TASFileProtectionClass {
    const TASFileProtection* (*completeUntilFirstUserAuthentication)();
};

} // extern "C"

namespace platform::activityscheduler {

inline constexpr const char* kSchedulerClassName = "_TASScheduler";
inline constexpr const char* kActivityClassName = "_TASActivity";
inline constexpr const char* kFileProtectionClassName = "_TASFileProtection";
// Exported constants: an int64_t, a const char* and an int64_t.
inline constexpr const char* kSchedulingPriorityUtilityName = "_TASSchedulingPriorityUtility";
inline constexpr const char* kLaunchReasonTetherlinkPendingDataName =
    "_TASLaunchReasonTetherlinkPendingData";
inline constexpr const char* kActivityDurationShortName = "_TASActivityDurationShort";

} // namespace platform::activityscheduler
