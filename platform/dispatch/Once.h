#pragma once

#include <mutex>
#include <utility>

namespace platform::dispatch {

using OnceFlag = std::once_flag;

// Runs fn the first time the flag is seen; later callers wait for that run to finish.
template <class F> void once(OnceFlag& flag, F&& fn) {
    std::call_once(flag, std::forward<F>(fn));
}

} // namespace platform::dispatch
