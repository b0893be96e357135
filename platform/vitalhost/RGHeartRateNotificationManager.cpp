/*
 * Records its creation with the profile's identity as the only argument.
 */
#include "platform/vitalhost/RGHeartRateNotificationManager.h"

#include "platform/vitalhost/VQRecordingLedger.h"

RGHeartRateNotificationManager::RGHeartRateNotificationManager(std::shared_ptr<VQProfile> profile)
    : VQRecordedObject("RGHeartRateNotificationManager", {VQIdentityOf(profile.get())}) {}
