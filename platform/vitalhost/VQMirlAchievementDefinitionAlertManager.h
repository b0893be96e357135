#pragma once

#include "platform/vitalhost/RGMirlAchievementDefinitionAlertNotifier.h"
#include "platform/vitalhost/RGMirlAchievementDefinitionAlertSuppressor.h"
#include "platform/vitalhost/VQBackgroundTaskScheduler.h"
#include "platform/vitalhost/VQProfile.h"
#include "platform/vitalhost/VQRecordedObject.h"

#include <memory>

// Decides when an achievement definition is announced. A recording fake: made, it records its
// arguments by identity.
class VQMirlAchievementDefinitionAlertManager : public VQRecordedObject {
public:
    VQMirlAchievementDefinitionAlertManager(
        std::shared_ptr<VQProfile> profile, std::shared_ptr<VQBackgroundTaskScheduler> scheduler,
        std::shared_ptr<RGMirlAchievementDefinitionAlertSuppressor> alertSuppressor,
        std::shared_ptr<RGMirlAchievementDefinitionAlertNotifier> alertNotifier);
};
