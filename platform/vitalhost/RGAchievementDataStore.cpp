/*
 * Passes the profile's identity to the base and keeps no pointer to it.
 */
#include "platform/vitalhost/RGAchievementDataStore.h"

#include "platform/vitalhost/VQRecordingLedger.h"

RGAchievementDataStore::RGAchievementDataStore(std::shared_ptr<VQProfile> profile)
    : VQRecordedObject("RGAchievementDataStore", {VQIdentityOf(profile.get())}) {}
