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
    static Result<PluginHost> load(const std::string& bundlePath,
                                   const std::string& principalClass);
    // The same, for an entry point that takes one argument: the host object the plug-in is
    // made for. It answers null (an error) when the plug-in declines it.
    static Result<PluginHost> load(const std::string& bundlePath, const std::string& principalClass,
                                   void* argument);

    void* handle() const { return handle_; }
    void* principal() const { return principal_; }

private:
    template <class Create, class... A>
    static Result<PluginHost> loadWith(const std::string& bundlePath,
                                       const std::string& principalClass, A... arguments);

    PluginHost(void* handle, void* principal) : handle_(handle), principal_(principal) {}

    void* handle_;
    void* principal_;
};

} // namespace platform::pluginhost
