#pragma once

#include "platform/a11y/WUAccessibilityBundle.h"
#include "platform/dispatch/Queue.h"
#include "platform/tube/Service.h"

#include <memory>

namespace platform::pluginhost::accessibility {

// The control service over a loaded accessibility bundle and the bulletin views it made.
class A11yHostService {
public:
    static tube::Service make(platform::a11y::WUAccessibilityBundle& bundle,
                              std::shared_ptr<dispatch::Queue> queue);
};

} // namespace platform::pluginhost::accessibility
