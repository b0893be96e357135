#pragma once

#include "platform/foundation/Uuid.h"
#include "platform/vitalhost/VQProfile.h"
#include "platform/vitalhost/VQRecordedObject.h"

#include <memory>

// Serves the activity cache query from demo data. A recording fake: made, it records its arguments
// by identity.
class VQCurrentActivityCacheDemoQueryServer : public VQRecordedObject {
public:
    VQCurrentActivityCacheDemoQueryServer(const platform::Uuid& queryUUID,
                                          std::shared_ptr<VQRecordedObject> dataObject,
                                          std::shared_ptr<VQRecordedObject> clientProxy,
                                          std::shared_ptr<VQRecordedObject> client,
                                          std::shared_ptr<VQRecordedObject> delegate,
                                          std::shared_ptr<VQProfile> profile);
};
