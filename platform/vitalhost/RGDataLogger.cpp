/*
 * Records the profile, the alert notifier and the settings by identity; the constructor makes no
 * call on the notifier.
 */
#include "platform/vitalhost/RGDataLogger.h"

#include "platform/vitalhost/VQRecordingLedger.h"

RGDataLogger::RGDataLogger(std::shared_ptr<VQProfile> profile,
                           std::shared_ptr<RGCoachingAlertNotifier> coachingAlertNotifier,
                           std::shared_ptr<RGTrestaSettings> settings)
    : VQRecordedObject("RGDataLogger",
                       {VQIdentityOf(profile.get()), VQIdentityOf(coachingAlertNotifier.get()),
                        VQIdentityOf(settings.get())}) {}
