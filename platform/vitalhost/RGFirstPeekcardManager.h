#pragma once

#include "platform/vitalhost/RGTrestaSettings.h"
#include "platform/vitalhost/VQProfile.h"
#include "platform/vitalhost/VQRecordedObject.h"

#include <memory>

// The first-peekcard coaching submanager. A recording fake: made, it records its arguments by
// identity.
class RGFirstPeekcardManager : public VQRecordedObject {
public:
    RGFirstPeekcardManager(std::shared_ptr<VQProfile> profile,
                           std::shared_ptr<RGTrestaSettings> settings);
};
