#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Uuid.h"
#include "platform/foundation/Value.h"
#include "platform/workspace/RNApplicationProxy.h"
#include "platform/workspace/RNInstallProgress.h"
#include "platform/workspace/RNKeys.h"
#include "platform/workspace/RNRecordCache.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::tube {
class Connection;
}
namespace platform::dispatch {
class Queue;
}

namespace platform::workspace {

using ProxyList = std::vector<std::shared_ptr<RNApplicationProxy>>;

// What an observer of the registry hears, on the registry's observer thread.
class RNApplicationWorkspaceObserverProtocol {
public:
    virtual ~RNApplicationWorkspaceObserverProtocol() = default;
    virtual void applicationsDidInstall(const ProxyList&) {}
    virtual void applicationsDidUninstall(const ProxyList&) {}
    virtual void applicationStateDidChange(const ProxyList&) {}
};

// The client side of the application registry: every call asks workspaced over its service
// and waits for the answer, so none may be made on the registry's own threads except the
// observer thread.
class RNApplicationWorkspace {
public:
    using ProgressBlock = std::function<void(const Dictionary& progress)>;

    static RNApplicationWorkspace& defaultWorkspace();
    RNApplicationWorkspace();
    ~RNApplicationWorkspace();
    RNApplicationWorkspace(const RNApplicationWorkspace&) = delete;
    RNApplicationWorkspace& operator=(const RNApplicationWorkspace&) = delete;

    // Returns once the install has finished; the block hears each progress dictionary first.
    bool installApplication(const std::optional<std::string>& path, const Value& options,
                            Error* error, const ProgressBlock& block);
    bool uninstallApplication(const std::string& bundleIdentifier, const Value& options);
    bool uninstallApplication(const std::string& bundleIdentifier, const Value& options,
                              Error* error, const ProgressBlock& block);

    std::shared_ptr<RNInstallProgress>
    installProgressForApplication(const std::shared_ptr<RNApplicationProxy>& placeholder,
                                  int64_t phase);
    bool installPhaseFinishedForProgress(const std::shared_ptr<RNInstallProgress>& progress);
    bool applicationIsInstalled(const std::string& bundleIdentifier);

    void
    enumerateBundlesOfType(int64_t type,
                           const std::function<void(std::shared_ptr<RNApplicationProxy>)>& block);
    // The same, each record as the proxy of its kind: plug-ins for type 5, VPN plug-ins for
    // type 6, apps otherwise.
    void enumerateBundleProxiesOfType(int64_t type,
                                      const std::function<void(const RNBundleProxy&)>& block);
    ProxyList allInstalledApplications();
    bool getKnowledgeUUID(Uuid* uuid, uint64_t* sequenceNumber);

    std::shared_ptr<RNApplicationProxy> applicationProxyForIdentifier(const std::string& id,
                                                                      bool placeholder = false);
    std::shared_ptr<RNApplicationProxy>
    applicationProxyForCompanionIdentifier(const std::string& id);
    std::shared_ptr<RNAddonkitProxy> addonKitProxyForIdentifier(const std::string& id);
    // The innermost plug-in whose bundle folder holds the path, with the app that holds it;
    // both none when no plug-in's folder does.
    std::pair<std::shared_ptr<RNApplicationProxy>, std::shared_ptr<RNAddonkitProxy>>
    plugInHoldingPath(const std::string& path);
    // Plug-in identifier -> the identifier of the app that holds it; unknown ones are left out.
    std::optional<std::map<std::string, std::string>>
    containingBundleIdentifiersForPlugInBundleIdentifiers(const std::vector<std::string>& ids,
                                                          Error* error);
    // Recorded by the registry.
    bool openURL(const std::string& url, const Value& options, Error* error);
    // The install daemon's capability check: its answer, or none with its error.
    std::optional<Dictionary> checkCapabilities(const Value& capabilities, const Value& options,
                                                Error* error);

    void addObserver(const std::shared_ptr<RNApplicationWorkspaceObserverProtocol>& observer);
    void removeObserver(const std::shared_ptr<RNApplicationWorkspaceObserverProtocol>& observer);

    // Test hook: workspaced rebuilds its store under a new knowledge UUID.
    std::optional<Uuid> rebuildStoreForTesting();

    // Used by RNInstallProgress.
    bool writeInstallProgress(const std::string& bundleIdentifier, const Dictionary& state);

private:
    struct Pending;
    std::shared_ptr<tube::Connection> connection();
    void connect();
    bool runRequest(bool install, const std::optional<std::string>& item, const Value& options,
                    Error* error, const ProgressBlock& block);
    void progressArrived(const Dictionary& progress, const std::string& request);
    void notifyObservers(int which, const Array& records);
    void observeAgain();

    std::mutex mutex_;
    std::shared_ptr<tube::Connection> connection_;
    std::shared_ptr<dispatch::Queue> queue_;
    std::shared_ptr<dispatch::Queue> observerQueue_;
    std::map<std::string, ProgressBlock> progressBlocks_;
    std::vector<std::weak_ptr<RNApplicationWorkspaceObserverProtocol>> observers_;
    uint64_t nextRequest_ = 1;
    RNRecordCache records_;
};

// Class-method spellings of the look-ups.
std::shared_ptr<RNApplicationProxy> applicationProxyForIdentifier(const std::string& id,
                                                                  bool placeholder = false);
std::shared_ptr<RNApplicationProxy> applicationProxyForCompanionIdentifier(const std::string& id);
std::shared_ptr<RNAddonkitProxy> addonKitProxyForIdentifier(const std::string& id);

} // namespace platform::workspace
