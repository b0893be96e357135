#pragma once

#include "platform/vitalhost/VQRecordedObject.h"

#include <memory>

// The activity plug-in's server for one client; the plug-in is recorded as {"plugin": true}. A
// recording fake: made, it records its arguments by identity.
class RGPulsewellServer : public VQRecordedObject {
public:
    static std::shared_ptr<RGPulsewellServer>
    serverWithClient(std::shared_ptr<VQRecordedObject> client);
    explicit RGPulsewellServer(std::shared_ptr<VQRecordedObject> client);
};
