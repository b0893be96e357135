#pragma once

#include "platform/vitalhost/RGTrestaSettings.h"
#include "platform/vitalhost/VQProfile.h"
#include "platform/vitalhost/VQRecordedObject.h"

#include <memory>

// The light data collector; the test hooks hand it a data feeder or mock settings. A recording
// fake: made, it records its arguments by identity.
class RGVitalminiDataCollector : public VQRecordedObject {
public:
    RGVitalminiDataCollector(std::shared_ptr<VQProfile> profile,
                             std::shared_ptr<RGTrestaSettings> settings);

    void _setDataFeeder(std::shared_ptr<VQRecordedObject> feeder);

    void _setTrestaSettings(std::shared_ptr<VQRecordedObject> settings);
};
