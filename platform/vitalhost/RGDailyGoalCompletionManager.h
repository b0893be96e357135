#pragma once

#include "platform/vitalhost/RGTrestaSettings.h"
#include "platform/vitalhost/VQProfile.h"
#include "platform/vitalhost/VQRecordedObject.h"

#include <memory>

// The daily-goal completion coaching submanager; also the achievements' daily-goal detection
// delegate. A recording fake: made, it records its arguments by identity.
class RGDailyGoalCompletionManager : public VQRecordedObject {
public:
    RGDailyGoalCompletionManager(std::shared_ptr<VQProfile> profile,
                                 std::shared_ptr<RGTrestaSettings> settings);
};
