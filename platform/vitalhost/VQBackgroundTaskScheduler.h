#pragma once

#include "platform/vitalhost/VQRecordedObject.h"

// The daemon's scheduler of background tasks: managers are handed it; nothing here runs tasks.
class VQBackgroundTaskScheduler : public VQRecordedObject {
public:
    VQBackgroundTaskScheduler() : VQRecordedObject(HostRole{"backgroundTaskScheduler"}) {}
};
