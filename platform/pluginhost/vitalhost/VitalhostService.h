#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/tube/Service.h"
#include "platform/vitalhost/VQHealthExtensionsPlugin.h"
#include "platform/vitalhost/VQVitalhost.h"

#include <memory>

namespace platform::pluginhost::vitalhost {

// The control service over the daemon and its loaded plug-in; every request runs on the
// daemon's queue, where the plug-in is called.
class VitalhostService {
public:
    static tube::Service make(VQVitalhost& daemon, VQHealthExtensionsPlugin& plugin,
                              std::shared_ptr<dispatch::Queue> daemonQueue);
};

} // namespace platform::pluginhost::vitalhost
