// The activity scheduler library. It runs nothing: each submitted activity is recorded under
// the device root (TASSubmissionLog) for the tests and the demo to read.
#include <string>
#include <vector>

#include "platform/activityscheduler/TASActivityScheduler.h"
#include "platform/activityscheduler/TASSubmissionLog.h"

using platform::activityscheduler::TASSubmissionLog;

struct TASScheduler {};

struct TASFileProtection {
    const char* name;
};

struct TASActivity {
    std::string name;
    int64_t priority = 0;
    std::string application;
    std::string reason;
    int64_t duration = 0;
    double startingAfter = 0;
    double startingBefore = 0;
    bool requiresDeviceInactivity = false;
    bool shouldBeCanceledAfterDeadline = true;
    std::vector<std::string> relatedApplications;
    std::string fileProtection;
};

namespace {

std::string text(const char* s) {
    return s ? s : "";
}

TASScheduler* sharedScheduler() {
    static TASScheduler scheduler;
    return &scheduler;
}

platform::Dictionary recordOf(const TASActivity& a) {
    platform::Array related;
    for (const auto& id : a.relatedApplications)
        related.emplace_back(id);
    return platform::Dictionary{
        {TASSubmissionLog::kName, a.name},
        {TASSubmissionLog::kPriority, a.priority},
        {TASSubmissionLog::kApplication, a.application},
        {TASSubmissionLog::kReason, a.reason},
        {TASSubmissionLog::kDuration, a.duration},
        {TASSubmissionLog::kStartingAfter, a.startingAfter},
        {TASSubmissionLog::kStartingBefore, a.startingBefore},
        {TASSubmissionLog::kRequiresDeviceInactivity, a.requiresDeviceInactivity},
        {TASSubmissionLog::kShouldBeCanceledAfterDeadline, a.shouldBeCanceledAfterDeadline},
        {TASSubmissionLog::kRelatedApplications, std::move(related)},
        {TASSubmissionLog::kFileProtection, a.fileProtection},
    };
}

bool submitActivity(TASScheduler* scheduler, const TASActivity* activity) {
    if (!scheduler || !activity)
        return false;
    return TASSubmissionLog::record(recordOf(*activity)).ok();
}

TASActivity* applicationLaunchActivity(const char* name, int64_t priority, const char* application,
                                       const char* reason, int64_t duration, double startingAfter,
                                       double startingBefore) {
    auto* activity = new TASActivity;
    activity->name = text(name);
    activity->priority = priority;
    activity->application = text(application);
    activity->reason = text(reason);
    activity->duration = duration;
    activity->startingAfter = startingAfter;
    activity->startingBefore = startingBefore;
    return activity;
}

void setRequiresDeviceInactivity(TASActivity* activity, bool required) {
    activity->requiresDeviceInactivity = required;
}

void setShouldBeCanceledAfterDeadline(TASActivity* activity, bool cancel) {
    activity->shouldBeCanceledAfterDeadline = cancel;
}

void setRelatedApplications(TASActivity* activity, const char* const* bundleIDs, size_t count) {
    activity->relatedApplications.clear();
    for (size_t i = 0; i < count; ++i)
        activity->relatedApplications.push_back(text(bundleIDs[i]));
}

void setFileProtection(TASActivity* activity, const TASFileProtection* protection) {
    activity->fileProtection = protection ? protection->name : "";
}

void release(TASActivity* activity) {
    delete activity;
}

const TASFileProtection kCompleteUntilFirstUserAuthentication{"CompleteUntilFirstUserAuthentication"};

const TASFileProtection* completeUntilFirstUserAuthentication() {
    return &kCompleteUntilFirstUserAuthentication;
}

} // namespace

#define TAS_EXPORT(symbol) __asm__(symbol) __attribute__((visibility("default")))

extern "C" {

extern const TASSchedulerClass schedulerClass TAS_EXPORT("_TASScheduler");
const TASSchedulerClass schedulerClass{sharedScheduler, submitActivity};

extern const TASActivityClass activityClass TAS_EXPORT("_TASActivity");
const TASActivityClass activityClass{applicationLaunchActivity, setRequiresDeviceInactivity,
                                     setShouldBeCanceledAfterDeadline, setRelatedApplications,
                                     setFileProtection, release};

extern const TASFileProtectionClass fileProtectionClass TAS_EXPORT("_TASFileProtection");
const TASFileProtectionClass fileProtectionClass{completeUntilFirstUserAuthentication};

extern const int64_t schedulingPriorityUtility TAS_EXPORT("_TASSchedulingPriorityUtility");
const int64_t schedulingPriorityUtility = 20;

extern const char* const launchReasonTetherlinkPendingData
    TAS_EXPORT("_TASLaunchReasonTetherlinkPendingData");
const char* const launchReasonTetherlinkPendingData = "com.velbin.tetherlink.pendingdata";

extern const int64_t activityDurationShort TAS_EXPORT("_TASActivityDurationShort");
const int64_t activityDurationShort = 1;

} // extern "C"
