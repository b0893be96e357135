#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Uuid.h"
#include "platform/workspace/RNApplicationProxy.h"

// The application registry calls the app-list watcher makes; over workspaced in the daemon,
// over a fake in tests.
namespace appinstall {

// The registry's bundle type of the installed applications.
inline constexpr int64_t kFRYRegistryInstalledApplications = 1;

class FRYRunbookRegistry {
public:
    using ProxyBlock = std::function<void(std::shared_ptr<platform::workspace::RNApplicationProxy>)>;
    virtual ~FRYRunbookRegistry() = default;
    // False when the registry reports no knowledge UUID.
    virtual bool getKnowledgeUUID(platform::Uuid* uuid) = 0;
    virtual void enumerateBundlesOfType(int64_t type, const ProxyBlock& block) = 0;
    virtual std::shared_ptr<platform::workspace::RNApplicationProxy>
    applicationProxyForIdentifier(const std::string& bundleID, bool placeholder) = 0;
    virtual bool applicationIsInstalled(const std::string& bundleID) = 0;

    // The default workspace.
    static std::shared_ptr<FRYRunbookRegistry> platformRegistry();
};

} // namespace appinstall
