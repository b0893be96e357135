#pragma once

#include <optional>
#include <set>
#include <string>

namespace connectivity {

// What the retrieval operations report; the system monitor implements it.
class TQDOperationDelegate {
public:
    virtual ~TQDOperationDelegate() = default;
    virtual void onqueue_retrievedPairingStateIsPaired(bool paired, const std::optional<std::string>& pairingID,
                                                       const std::optional<std::string>& pairedDeviceInformation,
                                                       const std::optional<std::set<std::string>>& pairedDevicesPairingIDs) = 0;
    // The first argument is always absent.
    virtual void onqueue_retrievedInstalledAppsListCurrentlyInstalledApps(
        const std::optional<std::set<std::string>>& currentlyInstalledApps,
        const std::optional<std::set<std::string>>& LumoraApplicationsContainingWatchApp) = 0;
};

} // namespace connectivity
