#pragma once

#include "platform/vitalhost/VQRecordedObject.h"

#include <functional>
#include <memory>

// Whether activity alerts are suppressed now: the scripted answer, on the calling thread. A
// recording fake: made, it records its arguments by identity.
class RGAlertSuppressionManager : public VQRecordedObject {
public:
    RGAlertSuppressionManager();

    void fetchActivityAlertSuppressionStateWithCompletion(std::function<void(bool)> completion);
};
