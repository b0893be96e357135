/*
 * Runs the whole set-up retrieval as one blocking operation: main() queues the paired-list
 * operation, waits for it, and goes on to the installed apps only when a phone is paired. The two
 * child operations report their results to the delegate themselves; what stays here is whether one
 * of them failed.
 */
#include "connectivity/monitor/TQDRetrieveInitialStateOperation.h"

#include "connectivity/monitor/TQDMonitorLog.h"
#include "connectivity/monitor/TQDRetrieveInstalledAppsListOperation.h"
#include "connectivity/monitor/TQDRetrievePairedListOperation.h"

namespace connectivity {

namespace dispatch = platform::dispatch;

std::shared_ptr<TQDRetrieveInitialStateOperation>
TQDRetrieveInitialStateOperation::create(std::weak_ptr<TQDOperationDelegate> delegate,
                                         std::shared_ptr<TQDSystemMonitorEnvironment> environment) {
    return std::shared_ptr<TQDRetrieveInitialStateOperation>(
        new TQDRetrieveInitialStateOperation(std::move(delegate), std::move(environment)));
}

TQDRetrieveInitialStateOperation::TQDRetrieveInitialStateOperation(
    std::weak_ptr<TQDOperationDelegate> delegate, std::shared_ptr<TQDSystemMonitorEnvironment> environment)
    : delegate_(std::move(delegate)), environment_(std::move(environment)),
      operationQueue_(dispatch::JXOperationQueue::create()) {
    operationQueue_->setName("com.velbin.tetherd.TQDRetrieveInitialStateOperation");
    operationQueue_->setMaxConcurrentOperationCount(1);
    operationQueue_->setQualityOfService(dispatch::QoS::Utility);
}

void TQDRetrieveInitialStateOperation::main() {
    monitorLog().info("%s", "-[TQDRetrieveInitialStateOperation main]");
    auto pairedList = TQDRetrievePairedListOperation::create(delegate_, environment_);
    // The children sit on a private queue, so cancelling this operation does not reach them
    // directly. They notice it by asking their parent.
    pairedList->setParent(weak_from_this());
    operationQueue_->addOperation(pairedList);
    // The paired-list operation can finish from a block on tqdQueue(), so main() must not itself
    // run on that queue: it would wait for a block that cannot start.
    pairedList->waitUntilFinished();
    std::string ran = pairedList->description();

    bool appsFailed = false;
    // Being unpaired is a valid result, not a failure: the apps are skipped and failed_ stays
    // false.
    if (pairedList->paired() && !pairedList->failed()) {
        auto apps = TQDRetrieveInstalledAppsListOperation::create(delegate_, environment_);
        apps->setParent(weak_from_this());
        operationQueue_->addOperation(apps);
        apps->waitUntilFinished();
        appsFailed = apps->failed();
        ran += ", " + apps->description();
    }
    monitorLog().info("ran %{public}@", ran);
    failed_.store(pairedList->failed() || appsFailed);
}

} // namespace connectivity
