#pragma once

#include "platform/vitalhost/VQRecordedObject.h"

#include <memory>

// The hardware input handler, made at daemon ready. A recording fake: made, it records its
// arguments by identity.
class RGHIDHandler : public VQRecordedObject {
public:
    RGHIDHandler();
};
