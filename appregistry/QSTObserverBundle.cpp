#include "appregistry/QSTObserverBundle.h"

#include "appregistry/QSTApplicationStore.h"
#include "appregistry/QSTSyncCoordinator.h"

#include <mutex>

namespace appregistry {

static std::mutex& coordinatorLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

// Never destroyed: the plug-in lives as long as its host.
static std::shared_ptr<QSTSyncCoordinator>& processCoordinator() {
    static auto* coordinator = new std::shared_ptr<QSTSyncCoordinator>;
    return *coordinator;
}

QSTObserverBundle::QSTObserverBundle() {
    const auto& store = QSTApplicationStore::defaultWorkspaceObserver();
    store->startObserving();
    auto made = QSTSyncCoordinator::initWithApplicationStore(store);
    std::shared_ptr<QSTSyncCoordinator> previous;
    {
        std::lock_guard guard(coordinatorLock());
        previous = std::exchange(processCoordinator(), std::move(made));
    }
    // The first coordinator is released here, outside the lock.
}

std::shared_ptr<QSTSyncCoordinator> QSTObserverBundle::coordinator() {
    std::lock_guard guard(coordinatorLock());
    return processCoordinator();
}

} // namespace appregistry
