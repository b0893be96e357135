#pragma once

#include "platform/vitalhost/RGAchievementDataStore.h"
#include "platform/vitalhost/RGDailyGoalCompletionManager.h"
#include "platform/vitalhost/RGTrestaSettings.h"
#include "platform/vitalhost/VQProfile.h"
#include "platform/vitalhost/VQRecordedObject.h"

#include <memory>

// The achievements coaching submanager; it makes its data store right after itself. A recording
// fake: made, it records its arguments by identity.
class RGAchievementManagerV2 : public VQRecordedObject {
public:
    RGAchievementManagerV2(std::shared_ptr<VQProfile> profile,
                           std::shared_ptr<RGDailyGoalCompletionManager> dailyGoalDetectionDelegate,
                           std::shared_ptr<RGTrestaSettings> settings);

    std::shared_ptr<RGAchievementDataStore> achievementStore() const { return store_; }

private:
    std::shared_ptr<RGAchievementDataStore> store_;
};
