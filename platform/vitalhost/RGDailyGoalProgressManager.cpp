/*
 * Records three collaborators in parameter order: profile, settings, data logger. The logger comes
 * last, so code that reads the record by position finds it at index 2.
 */
#include "platform/vitalhost/RGDailyGoalProgressManager.h"

#include "platform/vitalhost/VQRecordingLedger.h"

RGDailyGoalProgressManager::RGDailyGoalProgressManager(std::shared_ptr<VQProfile> profile,
                                                       std::shared_ptr<RGTrestaSettings> settings,
                                                       std::shared_ptr<RGDataLogger> dataLogger)
    : VQRecordedObject("RGDailyGoalProgressManager",
                       {VQIdentityOf(profile.get()), VQIdentityOf(settings.get()),
                        VQIdentityOf(dataLogger.get())}) {}
