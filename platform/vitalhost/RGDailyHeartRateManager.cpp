/*
 * Records the profile first and the activity cache manager second; neither pointer is kept in this
 * class.
 */
#include "platform/vitalhost/RGDailyHeartRateManager.h"

#include "platform/vitalhost/VQRecordingLedger.h"

RGDailyHeartRateManager::RGDailyHeartRateManager(
    std::shared_ptr<VQProfile> profile,
    std::shared_ptr<VQActivityCacheManager> activityCacheManager)
    : VQRecordedObject("RGDailyHeartRateManager",
                       {VQIdentityOf(profile.get()), VQIdentityOf(activityCacheManager.get())}) {}
