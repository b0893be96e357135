#include "keybag/keystore/LVKeyBagLog.h"

#include <atomic>

namespace lockvaultd {

static std::atomic<LVLogFunction> gLogFunction{nullptr};
static std::atomic<LVLogFunction> gLogvFunction{nullptr};

void set_log_function(LVLogFunction function) {
    gLogFunction.store(function);
}

void set_logv_function(LVLogFunction function) {
    gLogvFunction.store(function);
}

void forward_logv(const char* name, const char* format,
                  std::span<const platform::log::FormatArg> args) {
    LVLogFunction function = gLogvFunction.load();
    if (!function)
        function = gLogFunction.load();
    if (function)
        function(name, format, args);
}

} // namespace lockvaultd
