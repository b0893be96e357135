#pragma once

#include "platform/dispatch/Queue.h"

#include <memory>

namespace ringfeed {

// The process's main queue. In a host that exports kRGHostMainQueueSymbol it is the host's,
// which its main thread drains (the bundle's own copy of the dispatch library has a main
// queue nobody runs); elsewhere this library's.
inline constexpr const char* kRGHostMainQueueSymbol = "velbin_main_queue";

std::shared_ptr<platform::dispatch::Queue> RGRingfeedMainQueue();

} // namespace ringfeed
