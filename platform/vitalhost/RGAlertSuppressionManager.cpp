/*
 * Records each suppression query and answers it from the shared ledger before the call returns.
 */
#include "platform/vitalhost/RGAlertSuppressionManager.h"

#include "platform/vitalhost/VQRecordingLedger.h"

RGAlertSuppressionManager::RGAlertSuppressionManager()
    : VQRecordedObject("RGAlertSuppressionManager", {}) {}

void RGAlertSuppressionManager::fetchActivityAlertSuppressionStateWithCompletion(
    std::function<void(bool)> completion) {
    record("fetchActivityAlertSuppressionStateWithCompletion:");
    // The query is recorded even without a callback; calling an empty std::function would throw.
    if (completion)
        completion(VQRecordingLedger::shared().answer(
            "RGAlertSuppressionManager.fetchActivityAlertSuppressionStateWithCompletion:"));
}
