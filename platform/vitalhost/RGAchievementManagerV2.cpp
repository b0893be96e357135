/*
 * Records the manager's three collaborators, then builds the store that it owns and shares through
 * achievementStore().
 */
#include "platform/vitalhost/RGAchievementManagerV2.h"

#include "platform/vitalhost/VQRecordingLedger.h"

RGAchievementManagerV2::RGAchievementManagerV2(
    std::shared_ptr<VQProfile> profile,
    std::shared_ptr<RGDailyGoalCompletionManager> dailyGoalDetectionDelegate,
    std::shared_ptr<RGTrestaSettings> settings)
    : VQRecordedObject("RGAchievementManagerV2",
                       {VQIdentityOf(profile.get()), VQIdentityOf(dailyGoalDetectionDelegate.get()),
                        VQIdentityOf(settings.get())}) {
    // The base constructor has already run here, so the manager is recorded before its store.
    store_ = std::make_shared<RGAchievementDataStore>(profile);
}
