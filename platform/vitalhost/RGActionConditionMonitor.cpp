/*
 * Has no collaborators, so the base gets an empty argument list.
 */
#include "platform/vitalhost/RGActionConditionMonitor.h"

#include "platform/vitalhost/VQRecordingLedger.h"

RGActionConditionMonitor::RGActionConditionMonitor()
    : VQRecordedObject("RGActionConditionMonitor", {}) {}
