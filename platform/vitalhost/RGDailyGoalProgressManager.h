#pragma once

#include "platform/vitalhost/RGDataLogger.h"
#include "platform/vitalhost/RGTrestaSettings.h"
#include "platform/vitalhost/VQProfile.h"
#include "platform/vitalhost/VQRecordedObject.h"

#include <memory>

// The daily-goal progress coaching submanager. A recording fake: made, it records its arguments by
// identity.
class RGDailyGoalProgressManager : public VQRecordedObject {
public:
    RGDailyGoalProgressManager(std::shared_ptr<VQProfile> profile,
                               std::shared_ptr<RGTrestaSettings> settings,
                               std::shared_ptr<RGDataLogger> dataLogger);
};
