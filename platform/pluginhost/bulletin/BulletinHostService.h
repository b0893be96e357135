#pragma once

#include "platform/bulletin/PWDataProvider.h"
#include "platform/dispatch/Queue.h"
#include "platform/tube/Service.h"

#include <memory>

namespace platform::pluginhost::bulletin {

// The control service over the loaded data provider. Every request runs on the host's own
// thread, the queue the provider is called on, so a refetch the provider caused runs before the
// next request is answered.
class BulletinHostService {
public:
    static tube::Service make(platform::bulletin::PWDataProvider& provider,
                              std::shared_ptr<dispatch::Queue> hostQueue);
};

} // namespace platform::pluginhost::bulletin
