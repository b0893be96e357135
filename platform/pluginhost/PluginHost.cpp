#include "platform/pluginhost/PluginHost.h"

#include <dlfcn.h>

namespace platform::pluginhost {

static constexpr const char* kDomain = "PluginHostErrorDomain";

static Error loadError(int64_t code, const std::string& what) {
    const char* why = ::dlerror();
    return Error::withDescription(kDomain, code,
                                  what + (why ? std::string(": ") + why : std::string()));
}

template <class Create, class... A>
Result<PluginHost> PluginHost::loadWith(const std::string& bundlePath,
                                        const std::string& principalClass, A... arguments) {
    void* handle = ::dlopen(bundlePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return loadError(1, "cannot load " + bundlePath);
    const std::string entry = principalClass + "Create";
    auto create = reinterpret_cast<Create>(::dlsym(handle, entry.c_str()));
    if (!create)
        return loadError(2, "no entry point " + entry + " in " + bundlePath);
    void* principal = create(arguments...);
    if (!principal)
        return Error::withDescription(kDomain, 3, entry + " made no principal object");
    return PluginHost(handle, principal);
}

Result<PluginHost> PluginHost::load(const std::string& bundlePath,
                                    const std::string& principalClass) {
    return loadWith<void* (*)()>(bundlePath, principalClass);
}

Result<PluginHost> PluginHost::load(const std::string& bundlePath,
                                    const std::string& principalClass, void* argument) {
    return loadWith<void* (*)(void*)>(bundlePath, principalClass, argument);
}

} // namespace platform::pluginhost
