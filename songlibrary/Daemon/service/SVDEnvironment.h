#pragma once

#include "songlibrary/Daemon/service/SVDQueues.h"
#include "songlibrary/Daemon/validation/SVDValidationCollaborators.h"

#include <memory>
#include <string>

namespace platform::daemon {
class Daemon;
}
namespace platform::dispatch {
class Queue;
}

namespace songvaultd {

// Where client databases may live: beneath this device folder, reached without a link.
inline constexpr const char* kSVDMediaRoot = "/private/var/mobile/Media/";

// The collaborators of the service, made once in main and never destroyed.
struct SVDEnvironment {
    platform::daemon::Daemon* daemon = nullptr; // none in tests that serve no listener
    SVDQueues queues;
    std::string mediaRoot = kSVDMediaRoot;
    // Where the writer's watchdog fires: the main queue in the daemon.
    std::shared_ptr<platform::dispatch::Queue> timerQueue;
    SVDValidationCollaborators validation = SVDValidationCollaborators::platformDefaults();
};

} // namespace songvaultd
