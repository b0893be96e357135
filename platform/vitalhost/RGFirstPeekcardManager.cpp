/*
 * Hands the base the identities of the profile and the settings, and does nothing else when
 * constructed.
 */
#include "platform/vitalhost/RGFirstPeekcardManager.h"

#include "platform/vitalhost/VQRecordingLedger.h"

RGFirstPeekcardManager::RGFirstPeekcardManager(std::shared_ptr<VQProfile> profile,
                                               std::shared_ptr<RGTrestaSettings> settings)
    : VQRecordedObject("RGFirstPeekcardManager",
                       {VQIdentityOf(profile.get()), VQIdentityOf(settings.get())}) {}
