#pragma once

#include "connectivity/monitor/TQDOperationDelegate.h"
#include "connectivity/monitor/TQDSystemMonitorEnvironment.h"
#include "platform/dispatch/JXOperation.h"
#include "platform/dispatch/JXOperationQueue.h"

#include <atomic>
#include <memory>

namespace connectivity {

// The pairing state, then (when paired) the installed apps, one after the other on a private
// serial queue; failed when either failed.
class TQDRetrieveInitialStateOperation : public platform::dispatch::JXOperation {
public:
    static std::shared_ptr<TQDRetrieveInitialStateOperation>
    create(std::weak_ptr<TQDOperationDelegate> delegate, std::shared_ptr<TQDSystemMonitorEnvironment> environment);

    void main() override;
    bool failed() const { return failed_.load(); }
    std::shared_ptr<TQDOperationDelegate> delegate() const { return delegate_.lock(); }

private:
    TQDRetrieveInitialStateOperation(std::weak_ptr<TQDOperationDelegate> delegate,
                                     std::shared_ptr<TQDSystemMonitorEnvironment> environment);

    std::weak_ptr<TQDOperationDelegate> delegate_;
    std::shared_ptr<TQDSystemMonitorEnvironment> environment_;
    std::shared_ptr<platform::dispatch::JXOperationQueue> operationQueue_;
    std::atomic<bool> failed_{false};
};

} // namespace connectivity
