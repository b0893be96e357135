#pragma once

#include "platform/vitalhost/RGCoachingAlertNotifier.h"
#include "platform/vitalhost/VQRecordedObject.h"

#include <memory>

// Shows achievement-definition alerts through the alert notifier. A recording fake: made, it
// records its arguments by identity.
class RGMirlAchievementDefinitionAlertNotifier : public VQRecordedObject {
public:
    explicit RGMirlAchievementDefinitionAlertNotifier(
        std::shared_ptr<RGCoachingAlertNotifier> alertNotifier);
};
