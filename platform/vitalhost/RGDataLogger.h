#pragma once

#include "platform/vitalhost/RGCoachingAlertNotifier.h"
#include "platform/vitalhost/RGTrestaSettings.h"
#include "platform/vitalhost/VQProfile.h"
#include "platform/vitalhost/VQRecordedObject.h"

#include <memory>

// Logs activity data for the alert notifier. A recording fake: made, it records its arguments by
// identity.
class RGDataLogger : public VQRecordedObject {
public:
    RGDataLogger(std::shared_ptr<VQProfile> profile,
                 std::shared_ptr<RGCoachingAlertNotifier> coachingAlertNotifier,
                 std::shared_ptr<RGTrestaSettings> settings);
};
