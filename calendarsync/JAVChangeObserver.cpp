/*
 * Enrols the sync as a named client of the calendar database's change tracking. The factory gets
 * the name from clientName(), which reaches the pairing identifier through the environment's file
 * manager, and gives it to the database before registering under it. The environment and the event
 * store are held weakly, so either may be gone when it is asked for.
 */
#include "calendarsync/JAVChangeObserver.h"

#include "calendarsync/JAVDatabaseFileManager.h"
#include "calendarsync/JAVEnvironment.h"
#include "platform/log/Format.h"

JAVChangeObserver::JAVChangeObserver(CalDatabaseRef database,
                                     std::shared_ptr<platform::dispatch::Queue> queue,
                                     std::weak_ptr<JAVEnvironment> environment)
    : database_(std::move(database)),
      queue_(queue ? std::move(queue) : platform::dispatch::mainQueue()),
      keyQueue_(platform::dispatch::Queue::serial("changeObserver.keyqueue")),
      environment_(std::move(environment)) {}

std::shared_ptr<JAVChangeObserver>
JAVChangeObserver::initWithDatabase(const CalDatabaseRef& database,
                                    std::shared_ptr<platform::dispatch::Queue> queue,
                                    const std::weak_ptr<JAVEnvironment>& environment) {
    std::shared_ptr<JAVChangeObserver> observer(
        new JAVChangeObserver(database, std::move(queue), environment));
    if (database) {
        const std::string& client = observer->clientName();
        CalDatabaseSetClientIdentifier(database, client);
        CalDatabaseRegisterClientForPersistentChangeTracking(database, client);
    }
    observer->syncState_ = 1;
    return observer;
}

const std::string& JAVChangeObserver::clientName() {
    // The serial queue lets one caller make the name while others wait. It is not written again
    // after that, which is why a reference to it can be returned from outside the queue.
    keyQueue_->sync([this] {
        if (!clientName_.empty())
            return;
        auto environment = environment_.lock();
        auto manager = environment ? environment->dbFileManager() : nullptr;
        auto pairingID = manager ? manager->pairingID() : std::nullopt;
        // With no environment, manager or pairing, the name is still made from the empty
        // identifier and then kept.
        clientName_ = platform::log::format(kClientNameFormat, pairingID);
    });
    return clientName_;
}

void JAVChangeObserver::setWeakDatabaseController(const std::weak_ptr<JAVEventStore>& controller) {
    weakDatabaseController_ = controller;
}

std::shared_ptr<JAVEventStore> JAVChangeObserver::weakDatabaseController() const {
    return weakDatabaseController_.lock();
}
