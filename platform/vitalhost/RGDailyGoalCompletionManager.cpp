/*
 * Records the profile and settings identities, in that order, and does no goal detection of its
 * own.
 */
#include "platform/vitalhost/RGDailyGoalCompletionManager.h"

#include "platform/vitalhost/VQRecordingLedger.h"

RGDailyGoalCompletionManager::RGDailyGoalCompletionManager(
    std::shared_ptr<VQProfile> profile, std::shared_ptr<RGTrestaSettings> settings)
    : VQRecordedObject("RGDailyGoalCompletionManager",
                       {VQIdentityOf(profile.get()), VQIdentityOf(settings.get())}) {}
