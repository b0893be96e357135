/*
 * Records the profile, scheduler, suppressor and notifier in that order, null for one not given.
 * None is kept or called, so no announcement is decided here.
 */
#include "platform/vitalhost/VQMirlAchievementDefinitionAlertManager.h"

#include "platform/vitalhost/VQRecordingLedger.h"

VQMirlAchievementDefinitionAlertManager::VQMirlAchievementDefinitionAlertManager(
    std::shared_ptr<VQProfile> profile, std::shared_ptr<VQBackgroundTaskScheduler> scheduler,
    std::shared_ptr<RGMirlAchievementDefinitionAlertSuppressor> alertSuppressor,
    std::shared_ptr<RGMirlAchievementDefinitionAlertNotifier> alertNotifier)
    : VQRecordedObject("VQMirlAchievementDefinitionAlertManager",
                       {VQIdentityOf(profile.get()), VQIdentityOf(scheduler.get()),
                        VQIdentityOf(alertSuppressor.get()), VQIdentityOf(alertNotifier.get())}) {}
