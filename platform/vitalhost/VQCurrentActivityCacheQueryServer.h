#pragma once

#include "platform/foundation/Uuid.h"
#include "platform/vitalhost/VQActivityCacheManager.h"
#include "platform/vitalhost/VQProfile.h"
#include "platform/vitalhost/VQRecordedObject.h"

#include <memory>

// Serves the activity cache query from the cache manager. A recording fake: made, it records its
// arguments by identity.
class VQCurrentActivityCacheQueryServer : public VQRecordedObject {
public:
    VQCurrentActivityCacheQueryServer(const platform::Uuid& queryUUID,
                                      std::shared_ptr<VQRecordedObject> dataObject,
                                      std::shared_ptr<VQRecordedObject> clientProxy,
                                      std::shared_ptr<VQRecordedObject> client,
                                      std::shared_ptr<VQRecordedObject> delegate,
                                      std::shared_ptr<VQProfile> profile,
                                      std::shared_ptr<VQActivityCacheManager> activityCacheManager);
};
