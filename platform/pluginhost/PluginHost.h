#pragma once

#include "platform/foundation/Result.h"

#include <string>

namespace platform::pluginhost {

// One loaded plug-in bundle: the shared object stays mapped and its principal object alive
// for the rest of the process.
class PluginHost {
public:
    // Loads the bundle with immediate binding and calls its entry point, the principal class's
    // name followed by "Create".
    static Result<PluginHost> load(const std::string& bundlePath, const std::string& principalClass);

    void* handle() const { return handle_; }
    void* principal() const { return principal_; }

private:
    PluginHost(void* handle, void* principal) : handle_(handle), principal_(principal) {}

    void* handle_;
    void* principal_;
};

} // namespace platform::pluginhost
