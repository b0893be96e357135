#pragma once

#include "platform/homescreen/DRNSOnWristMonitor.h"
#include "platform/vitalhost/VQBackgroundTaskScheduler.h"
#include "platform/vitalhost/VQProfile.h"
#include "platform/vitalhost/VQRecordedObject.h"

#include <memory>
#include <string>

// Wrist on and off, for its observers. A recording fake: made, it records its arguments by
// identity.
class RGWristelWristEventsManager : public VQRecordedObject {
public:
    RGWristelWristEventsManager(std::shared_ptr<VQProfile> profile,
                                std::shared_ptr<VQBackgroundTaskScheduler> scheduler,
                                const DRNSOnWristMonitor& onWristMonitor);

    // The observer is recorded as {"observer": true} (none: null).
    void addWristEventObserver(const void* observer);

    bool daemonDidReceiveNotification(const std::string& name);
};
