/*
 * The vitalhost arrives by reference and supplies its own identity; the settings pointer goes
 * through VQIdentityOf.
 */
#include "platform/vitalhost/RGCalmtideCoachingSubmanager.h"

#include "platform/vitalhost/VQRecordingLedger.h"

RGCalmtideCoachingSubmanager::RGCalmtideCoachingSubmanager(
    VQVitalhost& vitalhost, std::shared_ptr<RGTrestaSettings> settings)
    : VQRecordedObject("RGCalmtideCoachingSubmanager",
                       {vitalhost.identity(), VQIdentityOf(settings.get())}) {}
