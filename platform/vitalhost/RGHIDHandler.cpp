/*
 * Takes no arguments, so its creation is recorded with an empty list.
 */
#include "platform/vitalhost/RGHIDHandler.h"

#include "platform/vitalhost/VQRecordingLedger.h"

RGHIDHandler::RGHIDHandler() : VQRecordedObject("RGHIDHandler", {}) {}
