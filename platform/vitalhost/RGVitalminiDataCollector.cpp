/*
 * Records the profile and settings it is made with, and a feeder or settings handed over later,
 * all by identity.
 */
#include "platform/vitalhost/RGVitalminiDataCollector.h"

#include "platform/vitalhost/VQRecordingLedger.h"

RGVitalminiDataCollector::RGVitalminiDataCollector(std::shared_ptr<VQProfile> profile,
                                                   std::shared_ptr<RGTrestaSettings> settings)
    : VQRecordedObject("RGVitalminiDataCollector",
                       {VQIdentityOf(profile.get()), VQIdentityOf(settings.get())}) {}

void RGVitalminiDataCollector::_setDataFeeder(std::shared_ptr<VQRecordedObject> feeder) {
    record("_setDataFeeder:", {VQIdentityOf(feeder.get())});
}

// Takes any recorded object, since RGMockTrestaSettings does not derive from the RGTrestaSettings
// the constructor asks for.
void RGVitalminiDataCollector::_setTrestaSettings(std::shared_ptr<VQRecordedObject> settings) {
    record("_setTrestaSettings:", {VQIdentityOf(settings.get())});
}
