#pragma once

#include "connectivity/monitor/TQDAsyncOperation.h"

namespace connectivity {

// Collects the phone apps whose watch app (of watch-app SDK 2 or later) is installed, and
// reports them to the delegate on the operation's own thread. Never fails.
class TQDRetrieveInstalledAppsListOperation : public TQDAsyncOperation {
public:
    static std::shared_ptr<TQDRetrieveInstalledAppsListOperation>
    create(std::weak_ptr<TQDOperationDelegate> delegate, std::shared_ptr<TQDSystemMonitorEnvironment> environment);

    // The registry's version text read as a number: "2.0" and "10" count, "1.0" and "x" do not.
    static bool hasWatchAppOfSDK2OrLater(const std::optional<std::string>& dialkitVersion);

protected:
    using TQDAsyncOperation::TQDAsyncOperation;
    void doWorkWithCompletionHandler(Completion completion) override;
};

} // namespace connectivity
