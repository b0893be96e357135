/*
 * Records its making and each notification, then answers with the flag scripted in the ledger,
 * whatever the notification's name.
 */
#include "platform/vitalhost/RGTrestaSettings.h"

#include "platform/vitalhost/VQRecordingLedger.h"

RGTrestaSettings::RGTrestaSettings(VQVitalhost& vitalhost)
    : VQRecordedObject("RGTrestaSettings", {vitalhost.identity()}) {}

bool RGTrestaSettings::daemonDidReceiveNotification(const std::string& name) {
    record("daemonDidReceiveNotification:", {name});
    return VQRecordingLedger::shared().answer("RGTrestaSettings.daemonDidReceiveNotification:");
}
