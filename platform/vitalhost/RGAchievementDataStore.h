#pragma once

#include "platform/vitalhost/VQProfile.h"
#include "platform/vitalhost/VQRecordedObject.h"

#include <memory>

// Where earned achievements are kept: made by the achievement manager. A recording fake: made, it
// records its arguments by identity.
class RGAchievementDataStore : public VQRecordedObject {
public:
    explicit RGAchievementDataStore(std::shared_ptr<VQProfile> profile);
};
