#pragma once

#include "platform/vitalhost/VQRecordedObject.h"

#include <memory>

// Watches the conditions coaching actions wait for. A recording fake: made, it records its
// arguments by identity.
class RGActionConditionMonitor : public VQRecordedObject {
public:
    RGActionConditionMonitor();
};
