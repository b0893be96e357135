#pragma once

#include "platform/vitalhost/VQActivityCacheManager.h"
#include "platform/vitalhost/VQProfile.h"
#include "platform/vitalhost/VQRecordedObject.h"

#include <memory>

// The daily heart-rate manager. A recording fake: made, it records its arguments by identity.
class RGDailyHeartRateManager : public VQRecordedObject {
public:
    RGDailyHeartRateManager(std::shared_ptr<VQProfile> profile,
                            std::shared_ptr<VQActivityCacheManager> activityCacheManager);
};
