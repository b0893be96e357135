/*
 * Goes once through the registry's installed bundles, gathers the companion identifiers of those
 * with a recent enough watch app, and hands the set to the delegate. All of it happens
 * synchronously and the operation finishes itself, so the completion is left unused and the base
 * class's retries do not come into play.
 */
#include "connectivity/monitor/TQDRetrieveInstalledAppsListOperation.h"

#include "connectivity/monitor/TQDMonitorLog.h"

#include <cstdlib>

namespace connectivity {

// The registry's bundles of installed applications.
static constexpr int64_t kInstalledApplicationsBundleType = 1;

std::shared_ptr<TQDRetrieveInstalledAppsListOperation>
TQDRetrieveInstalledAppsListOperation::create(std::weak_ptr<TQDOperationDelegate> delegate,
                                              std::shared_ptr<TQDSystemMonitorEnvironment> environment) {
    return std::shared_ptr<TQDRetrieveInstalledAppsListOperation>(
        new TQDRetrieveInstalledAppsListOperation(std::move(delegate), std::move(environment)));
}

bool TQDRetrieveInstalledAppsListOperation::hasWatchAppOfSDK2OrLater(const std::optional<std::string>& version) {
    if (!version || version->empty())
        return false;
    char* end = nullptr;
    const double value = std::strtod(version->c_str(), &end);
    // strtod reads the leading number, so "2.0.1" gives 2.0 and counts. For "x" it consumes
    // nothing and end stays at the start.
    return end != version->c_str() && value >= 2.0;
}

void TQDRetrieveInstalledAppsListOperation::doWorkWithCompletionHandler(Completion) {
    monitorLog().info("%s", "-[TQDRetrieveInstalledAppsListOperation doWorkWithCompletionHandler:]");
    if (cancelled()) {
        finish();
        return;
    }
    std::set<std::string> companions;
    environment().enumerateBundlesOfType(kInstalledApplicationsBundleType, [&](auto proxy) {
        if (!proxy || !hasWatchAppOfSDK2OrLater(proxy->dialkitVersion()))
            return;
        if (auto companion = proxy->companionApplicationIdentifier())
            companions.insert(*companion);
    });
    // An empty set is reported too: it tells the delegate that no such app is installed, which an
    // absent set would not.
    if (auto d = delegate(); d && !cancelled())
        d->onqueue_retrievedInstalledAppsListCurrentlyInstalledApps(std::nullopt, companions);
    finish();
}

} // namespace connectivity
