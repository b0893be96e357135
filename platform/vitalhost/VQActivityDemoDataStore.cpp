/*
 * Asks the ledger anew on each call, so an answer scripted later takes effect.
 */
#include "platform/vitalhost/VQActivityDemoDataStore.h"

#include "platform/vitalhost/VQRecordingLedger.h"

bool VQActivityDemoDataStore::shouldShowActivityDemoData() {
    return VQRecordingLedger::shared().answer("VQActivityDemoDataStore.shouldShowActivityDemoData");
}
