/*
 * Stands for the daemon: it records what it is handed, keeps the services and tells its observers
 * once that it is ready. Observers register first; announceDaemonReady then tells those still
 * alive, and one registered afterwards is kept but not told.
 */
#include "platform/vitalhost/VQVitalhost.h"

using platform::Array;

VQVitalhost::VQVitalhost() : VQRecordedObject(HostRole{"vitalhost"}) {}

void VQVitalhost::setAlertSuppressionService(std::shared_ptr<VQRecordedObject> service) {
    // Recorded before mutex_ is taken, so the ledger's lock is not nested in this one, and before
    // the move, which leaves service null.
    record("setAlertSuppressionService:", {VQIdentityOf(service.get())});
    std::lock_guard lock(mutex_);
    suppressionService_ = std::move(service);
}

std::shared_ptr<VQRecordedObject> VQVitalhost::alertSuppressionService() const {
    std::lock_guard lock(mutex_);
    return suppressionService_;
}

void VQVitalhost::setAchievementDefinitionAlertManager(std::shared_ptr<VQRecordedObject> manager) {
    record("setAchievementDefinitionAlertManager:", {VQIdentityOf(manager.get())});
    std::lock_guard lock(mutex_);
    definitionAlertManager_ = std::move(manager);
}

void VQVitalhost::registerForDaemonReady(std::weak_ptr<VQVitalhostReadyObserver> observer) {
    record("registerForDaemonReady:");
    std::lock_guard lock(mutex_);
    readyObservers_.push_back(std::move(observer));
}

std::vector<std::shared_ptr<VQRecordedObject>>
VQVitalhost::createCollectorsForCurrentHardware(const std::string& collectorClass) {
    record("createCollectorsForCurrentHardware:", {collectorClass});
    // The answer is one collector whatever the class name, and its construction enters the ledger
    // after the call above.
    return {std::make_shared<VQRecordedObject>(collectorClass, Array{})};
}

size_t VQVitalhost::announceDaemonReady() {
    // Strong references keep each observer alive until it is told. The calls run outside the lock
    // because daemonReady is handed this host and may use methods that take mutex_. With three
    // registered and one gone, the result is 2; a second announcement gives 0.
    std::vector<std::shared_ptr<VQVitalhostReadyObserver>> told;
    {
        std::lock_guard lock(mutex_);
        if (ready_)
            return 0;
        ready_ = true;
        for (const auto& o : readyObservers_)
            if (auto observer = o.lock())
                told.push_back(std::move(observer));
    }
    for (const auto& observer : told)
        observer->daemonReady(*this);
    return told.size();
}

bool VQVitalhost::baseInitDeclines() const {
    std::lock_guard lock(mutex_);
    return baseInitDeclines_;
}

void VQVitalhost::setBaseInitDeclines(bool declines) {
    std::lock_guard lock(mutex_);
    baseInitDeclines_ = declines;
}
