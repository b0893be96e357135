/*
 * Records the profile's identity and then the settings' identity, keeping neither pointer in a
 * member of its own.
 */
#include "platform/vitalhost/RGCalmtideWeeklySummarySubmanager.h"

#include "platform/vitalhost/VQRecordingLedger.h"

RGCalmtideWeeklySummarySubmanager::RGCalmtideWeeklySummarySubmanager(
    std::shared_ptr<VQProfile> profile, std::shared_ptr<RGTrestaSettings> settings)
    : VQRecordedObject("RGCalmtideWeeklySummarySubmanager",
                       {VQIdentityOf(profile.get()), VQIdentityOf(settings.get())}) {}
