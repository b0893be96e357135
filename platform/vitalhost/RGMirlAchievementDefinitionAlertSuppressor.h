#pragma once

#include "platform/vitalhost/RGTrestaSettings.h"
#include "platform/vitalhost/RGWristelWristEventsManager.h"
#include "platform/vitalhost/VQBackgroundTaskScheduler.h"
#include "platform/vitalhost/VQCurrentActivitySummaryHelper.h"
#include "platform/vitalhost/VQRecordedObject.h"

#include <memory>

// Holds back achievement-definition alerts while they would disturb. A recording fake: made, it
// records its arguments by identity.
class RGMirlAchievementDefinitionAlertSuppressor : public VQRecordedObject {
public:
    RGMirlAchievementDefinitionAlertSuppressor(
        std::shared_ptr<VQCurrentActivitySummaryHelper> currentActivitySummaryHelper,
        std::shared_ptr<RGWristelWristEventsManager> wristEventsManager,
        std::shared_ptr<VQBackgroundTaskScheduler> scheduler,
        std::shared_ptr<RGTrestaSettings> settings);
};
