#include "activity/plugins/RGRingfeedMainQueue.h"

#include <dlfcn.h>

namespace ringfeed {

std::shared_ptr<platform::dispatch::Queue> RGRingfeedMainQueue() {
    static auto* queue = [] {
        using HostFunction = void* (*)();
        if (auto f = reinterpret_cast<HostFunction>(::dlsym(RTLD_DEFAULT, kRGHostMainQueueSymbol)))
            return static_cast<std::shared_ptr<platform::dispatch::Queue>*>(f());
        return new std::shared_ptr<platform::dispatch::Queue>(platform::dispatch::mainQueue());
    }();
    return *queue;
}

} // namespace ringfeed
