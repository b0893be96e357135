#include "platform/vitalhost/RGSedentaryTimer.h"

#include "platform/vitalhost/VQRecordingLedger.h"

RGSedentaryTimer::RGSedentaryTimer(std::shared_ptr<VQProfile> profile,
                                   std::shared_ptr<RGTrestaSettings> settings,
                                   std::shared_ptr<RGWristelWristEventsManager> wristManager,
                                   std::shared_ptr<RGDataLogger> dataLogger)
    : VQRecordedObject("RGSedentaryTimer",
                       {VQIdentityOf(profile.get()), VQIdentityOf(settings.get()),
                        VQIdentityOf(wristManager.get()), VQIdentityOf(dataLogger.get())}) {}

void RGSedentaryTimer::setDelegate(const void* delegate) {
    record("setDelegate:", {delegate ? platform::Value(platform::Dictionary{{"delegate", true}})
                                     : platform::Value()});
}

void RGSedentaryTimer::startSedentaryTimerIfPossible() {
    record("startSedentaryTimerIfPossible");
}

void RGSedentaryTimer::stopSedentaryTimer() {
    record("stopSedentaryTimer");
}

bool RGSedentaryTimer::daemonDidReceiveNotification(const std::string& name) {
    record("daemonDidReceiveNotification:", {name});
    return VQRecordingLedger::shared().answer("RGSedentaryTimer.daemonDidReceiveNotification:");
}
