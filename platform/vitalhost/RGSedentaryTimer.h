#pragma once

#include "platform/vitalhost/RGDataLogger.h"
#include "platform/vitalhost/RGSedentaryTimerAlertDelegate.h"
#include "platform/vitalhost/RGTrestaSettings.h"
#include "platform/vitalhost/RGWristelWristEventsManager.h"
#include "platform/vitalhost/VQProfile.h"
#include "platform/vitalhost/VQRecordedObject.h"

#include <memory>
#include <string>

// Times the stand reminders and asks its delegate to show them. A recording fake: made, it records
// its arguments by identity; given a delegate, it hands the process's ledger the way to ask that
// delegate (VQRecordingLedger::requestSedentaryAlert), for as long as it lives.
class RGSedentaryTimer : public VQRecordedObject {
public:
    RGSedentaryTimer(std::shared_ptr<VQProfile> profile, std::shared_ptr<RGTrestaSettings> settings,
                     std::shared_ptr<RGWristelWristEventsManager> wristManager,
                     std::shared_ptr<RGDataLogger> dataLogger);

    // The delegate is recorded as {"delegate": true} (none: null).
    void setDelegate(RGSedentaryTimerAlertDelegate* delegate);

    void startSedentaryTimerIfPossible();

    void stopSedentaryTimer();

    bool daemonDidReceiveNotification(const std::string& name);

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
