#pragma once

#include "platform/vitalhost/VQProfile.h"
#include "platform/vitalhost/VQRecordedObject.h"

#include <memory>

// Heart-rate notifications. A recording fake: made, it records its arguments by identity.
class RGHeartRateNotificationManager : public VQRecordedObject {
public:
    explicit RGHeartRateNotificationManager(std::shared_ptr<VQProfile> profile);
};
