/*
 * Lets a delta sync go ahead only when a nonzero integer is stored under the heard-from-phone key.
 */
#include "calendarsync/JAVSyncCoordinator.h"

#include "calendarsync/JAVDaemonLog.h"
#include "calendarsync/JAVEnvironment.h"
#include "calendarsync/JAVTinyStore.h"

std::shared_ptr<JAVSyncCoordinator>
JAVSyncCoordinator::initWithEnvironment(std::weak_ptr<JAVEnvironment> environment) {
    return std::shared_ptr<JAVSyncCoordinator>(new JAVSyncCoordinator(std::move(environment)));
}

bool JAVSyncCoordinator::okToPerformDeltaSync() const {
    auto environment = environment_.lock();
    // The environment is held weakly, so a released environment, like a missing store or an absent
    // key, ends in refusal.
    auto tinyStore = environment ? environment->tinyStore() : nullptr;
    if (tinyStore && tinyStore->getIntegerValueForKey(kHeardFromPhoneKey, 0) != 0)
        return true;
    JAVDaemonLog().info("Sync request supressed as we haven't heard from the phone");
    return false;
}
