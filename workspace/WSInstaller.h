#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/tube/Caller.h"
#include "workspace/WSContainerClient.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace workspaced {

class WSRegistry;

// One install or uninstall request: its caller and how its progress reaches them.
struct WSRequest {
    platform::tube::Caller caller;
    std::function<void(const platform::Dictionary&)> progress;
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

private:
    struct Install;
    bool installStaged(Install& job, platform::Error* error);
    bool installPlaceholder(Install& job, platform::Error* error);
    bool installApplication(Install& job, platform::Error* error);
    void rollBack(Install& job);
    bool uninstallUserData(const platform::Dictionary& record, const std::string& id,
                           platform::Error* error);
    bool uninstallFully(const platform::Dictionary& record, const std::string& id,
                        platform::Error* error);

    WSRegistry& registry_;
    WSContainerClient containers_;
};

} // namespace workspaced
