#pragma once

// What a caller of a plug-in host's control service needs: the hosts' control services are
// for tests and tools, which script the host's far ends and read back what the plug-in did.
namespace platform::pluginhost {

inline constexpr const char* kPluginHostControlEntitlement =
    "com.velbin.private.plugin-host.control";

} // namespace platform::pluginhost
