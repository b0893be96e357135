#pragma once

#include <vector>

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

namespace platform::activityscheduler {

// What the scheduler keeps of each submitted activity, under the device root, one file each,
// so that whoever loaded the library in whatever process, its submissions can be read back.
class TASSubmissionLog {
public:
    // Keys of a record.
    static constexpr const char* kName = "Name";
    static constexpr const char* kPriority = "Priority";
    static constexpr const char* kApplication = "Application";
    static constexpr const char* kReason = "Reason";
    static constexpr const char* kDuration = "Duration";
    static constexpr const char* kStartingAfter = "StartingAfter";
    static constexpr const char* kStartingBefore = "StartingBefore";
    static constexpr const char* kRequiresDeviceInactivity = "RequiresDeviceInactivity";
    static constexpr const char* kShouldBeCanceledAfterDeadline = "ShouldBeCanceledAfterDeadline";
    static constexpr const char* kRelatedApplications = "RelatedApplications";
    static constexpr const char* kFileProtection = "FileProtection";
    static constexpr const char* kSubmitter = "SubmitterPID";

    static Status record(const Dictionary& activity);
    // Every record, oldest first.
    static std::vector<Dictionary> submissions();
};

} // namespace platform::activityscheduler
