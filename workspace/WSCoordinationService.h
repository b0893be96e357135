#pragma once

#include "platform/tube/Service.h"

namespace workspaced {

class WSCoordinators;
class WSInstaller;
class WSRegistry;

// Install coordination, one row per endpoint: coordinator state on the registry queue, the
// install of a streamed asset on the install queue.
platform::tube::Service WSMakeCoordinationService(WSRegistry& registry, WSCoordinators& coordinators,
                                                  WSInstaller& installer,
                                                  std::shared_ptr<platform::dispatch::Queue> installQueue);

} // namespace workspaced
