/*
 * Records four collaborators in parameter order: summary helper, wrist events manager, scheduler,
 * settings. The constructor only takes their identities; it schedules no task and subscribes to no
 * wrist events.
 */
#include "platform/vitalhost/RGMirlAchievementDefinitionAlertSuppressor.h"

#include "platform/vitalhost/VQRecordingLedger.h"

RGMirlAchievementDefinitionAlertSuppressor::RGMirlAchievementDefinitionAlertSuppressor(
    std::shared_ptr<VQCurrentActivitySummaryHelper> currentActivitySummaryHelper,
    std::shared_ptr<RGWristelWristEventsManager> wristEventsManager,
    std::shared_ptr<VQBackgroundTaskScheduler> scheduler,
    std::shared_ptr<RGTrestaSettings> settings)
    : VQRecordedObject("RGMirlAchievementDefinitionAlertSuppressor",
                       {VQIdentityOf(currentActivitySummaryHelper.get()),
                        VQIdentityOf(wristEventsManager.get()), VQIdentityOf(scheduler.get()),
                        VQIdentityOf(settings.get())}) {}
