#pragma once

#include "platform/vitalhost/RGTrestaSettings.h"
#include "platform/vitalhost/VQRecordedObject.h"
#include "platform/vitalhost/VQVitalhost.h"

#include <memory>

// The breathing coaching submanager. A recording fake: made, it records its arguments by identity.
class RGCalmtideCoachingSubmanager : public VQRecordedObject {
public:
    RGCalmtideCoachingSubmanager(VQVitalhost& vitalhost,
                                 std::shared_ptr<RGTrestaSettings> settings);
};
