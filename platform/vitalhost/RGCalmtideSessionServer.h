#pragma once

#include "platform/vitalhost/VQRecordedObject.h"
#include "platform/vitalhost/VQVitalhost.h"

#include <memory>

// A breathing session's server for one client. A recording fake: made, it records its arguments by
// identity.
class RGCalmtideSessionServer : public VQRecordedObject {
public:
    RGCalmtideSessionServer(std::shared_ptr<VQRecordedObject> client,
                            std::shared_ptr<VQRecordedObject> sessionConfiguration,
                            VQVitalhost& daemon, std::shared_ptr<VQRecordedObject> delegate);
};
