#pragma once

#include "platform/vitalhost/RGHIDHandler.h"
#include "platform/vitalhost/VQRecordedObject.h"
#include "platform/vitalhost/VQVitalhost.h"

#include <memory>

// Pauses workouts automatically, made at daemon ready. A recording fake: made, it records its
// arguments by identity.
class RGWorkoutAutopauseManager : public VQRecordedObject {
public:
    RGWorkoutAutopauseManager(VQVitalhost& vitalhost, std::shared_ptr<RGHIDHandler> hidHandler);
};
