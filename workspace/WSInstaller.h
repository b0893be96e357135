#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/tube/Caller.h"
#include "workspace/WSContainerClient.h"
#include "workspace/WSRecord.h"
#include "workspace/WSValidation.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace workspaced {

class WSRegistry;

// One install or uninstall request: its caller and how its progress reaches them.
struct WSRequest {
    platform::tube::Caller caller;
    std::function<void(const platform::Dictionary&)> progress;
    // The app a coordinator for a system-app install brings back: recorded as a removable
    // built-in app, when the installed app is this one.
    std::string systemAppID;
};

// Installs and uninstalls, one at a time on the install queue: staging through Bundlewright,
// validation with the installer library, containers and signing records through crated,
// then the record. A failure leaves no record, container or staged tree behind.
class WSInstaller {
public:
    explicit WSInstaller(WSRegistry& registry) : registry_(registry) {}

    bool install(const WSRequest& request, const std::optional<std::string>& item,
                 const platform::Value& options, platform::Error* error);
    bool uninstall(const WSRequest& request, const std::optional<std::string>& bundleIdentifier,
                   const platform::Value& options, platform::Error* error);

    // Before the first request: records rebuilt from the bundle containers when the store was
    // found corrupt, an install a kill interrupted finished or undone, stale staging wiped.
    void recoverAtStart();

private:
    struct Install;
    bool installStaged(Install& job, platform::Error* error);
    bool installPlaceholder(Install& job, platform::Error* error);
    bool installApplication(Install& job, platform::Error* error);
    bool makeBundleContainer(Install& job, platform::Error* error);
    bool makeDataContainers(Install& job, const std::vector<WSValidatedBundle*>& bundles,
                            std::vector<WSBundleContainers>& made, platform::Error* error);
    bool saveRecord(Install& job, const platform::Dictionary& record, bool announce,
                    platform::Error* error);
    bool makeAppLive(Install& job, platform::Dictionary& record, platform::Error* error);
    bool replaceInstalledApp(Install& job, platform::Dictionary& record, platform::Error* error);
    void rollBack(Install& job);
    std::string intentPath() const;
    void rebuildRecordsFromBundleContainers();
    void finishInterruptedInstall();
    std::optional<platform::Dictionary> recordFromBundleContainer(const std::string& id,
                                                                  const WSContainer& bundle);
    bool uninstallUserData(const platform::Dictionary& record, const std::string& id,
                           platform::Error* error);
    bool uninstallFully(const platform::Dictionary& record, const std::string& id,
                        platform::Error* error);

    WSRegistry& registry_;
    WSContainerClient containers_;
};

} // namespace workspaced
