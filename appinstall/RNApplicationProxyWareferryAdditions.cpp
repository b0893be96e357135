#include "appinstall/RNApplicationProxyWareferryAdditions.h"

#include "platform/workspace/RNKeys.h"

namespace appinstall {

namespace ws = platform::workspace;

bool isBuiltIn(const ws::RNApplicationProxy& proxy) {
    return proxy.applicationType() != std::optional<std::string>(ws::RNUserApplicationType);
}

std::shared_ptr<ws::RNAddonkitProxy> dialkitExtension(const ws::RNApplicationProxy& proxy) {
    for (auto& plugin : proxy.addonkitPlugins())
        if (plugin->protocol() == std::optional<std::string>(kFRYDialkitExtensionProtocol))
            return plugin;
    return nullptr;
}

} // namespace appinstall
