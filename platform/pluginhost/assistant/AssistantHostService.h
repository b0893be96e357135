#pragma once

#include "platform/assistant/OVCommandBundle.h"
#include "platform/dispatch/Queue.h"
#include "platform/tube/Service.h"

#include <memory>

namespace platform::pluginhost::assistant {

// The control service over a loaded assistant plug-in and the process's now-playing player.
class AssistantHostService {
public:
    static tube::Service make(platform::assistant::OVCommandBundle& bundle,
                              std::shared_ptr<dispatch::Queue> queue);
};

} // namespace platform::pluginhost::assistant
