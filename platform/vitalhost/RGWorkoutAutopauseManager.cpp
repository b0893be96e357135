/*
 * Making the manager only adds a ledger entry, with the host's identity first and the handler's,
 * or null, second.
 */
#include "platform/vitalhost/RGWorkoutAutopauseManager.h"

#include "platform/vitalhost/VQRecordingLedger.h"

RGWorkoutAutopauseManager::RGWorkoutAutopauseManager(VQVitalhost& vitalhost,
                                                     std::shared_ptr<RGHIDHandler> hidHandler)
    : VQRecordedObject("RGWorkoutAutopauseManager",
                       {vitalhost.identity(), VQIdentityOf(hidHandler.get())}) {}
