/*
 * Makes the daemon's shared objects on demand and guards the pointers to them with one serial
 * queue. The getters for the stores and maps fetch the file manager first and then create their
 * object on the queue, while the existing...() getters only read. The sync controller takes
 * another path, because its maker calls back into the environment. The environment itself must be
 * owned by a shared_ptr, since it hands out pointers to itself.
 */
#include "calendarsync/JAVEnvironment.h"

#include "calendarsync/JAVDatabaseFileManager.h"
#include "calendarsync/JAVSeenMap.h"
#include "calendarsync/JAVSyncBundle/Models/JAVSyncSession.h"
#include "calendarsync/JAVSyncCoordinator.h"
#include "calendarsync/JAVSyncBundle/Models/JAVRecordMap.h"
#include "calendarsync/JAVTinyStore.h"

// Every member is read and written on q_: creation is skipped when another caller made the
// object meanwhile.
JAVEnvironment::JAVEnvironment() : q_(platform::dispatch::Queue::serial("JAVEnvironment")) {}

std::shared_ptr<JAVDatabaseFileManager> JAVEnvironment::dbFileManager() {
    std::shared_ptr<JAVDatabaseFileManager> answer;
    q_->sync([&] {
        if (!dbFileManager_)
            dbFileManager_ = std::make_shared<JAVDatabaseFileManager>();
        answer = dbFileManager_;
    });
    return answer;
}

std::shared_ptr<JAVTinyStore> JAVEnvironment::tinyStore() {
    // Fetched before entering q_: dbFileManager() syncs on q_ too, and a sync nested in another on
    // a serial queue never returns.
    auto manager = dbFileManager();
    std::shared_ptr<JAVTinyStore> answer;
    q_->sync([&] {
        // The factory runs on q_, so it must not call back into this environment. If it gives
        // null, nothing is held and the next call tries again.
        if (!tinyStore_)
            tinyStore_ = JAVTinyStore::initWithDatabaseManager(manager);
        answer = tinyStore_;
    });
    return answer;
}

std::shared_ptr<JAVRecordMap> JAVEnvironment::recordMap() {
    auto manager = dbFileManager();
    std::shared_ptr<JAVRecordMap> answer;
    q_->sync([&] {
        if (!recordMap_)
            recordMap_ = JAVRecordMap::initWithDatabaseManager(manager);
        answer = recordMap_;
    });
    return answer;
}

std::shared_ptr<JAVSeenMap> JAVEnvironment::seenMap() {
    auto manager = dbFileManager();
    std::shared_ptr<JAVSeenMap> answer;
    q_->sync([&] {
        if (!seenMap_)
            seenMap_ = JAVSeenMap::initWithDatabaseManager(manager);
        answer = seenMap_;
    });
    return answer;
}

// Affects objects made from now on; a store or map that is already held is not rebuilt.
void JAVEnvironment::setDbFileManager(std::shared_ptr<JAVDatabaseFileManager> manager) {
    q_->sync([&] { dbFileManager_ = std::move(manager); });
}

// Setting null drops the held store, and the next tinyStore() makes a new one.
void JAVEnvironment::setTinyStore(std::shared_ptr<JAVTinyStore> store) {
    q_->sync([&] { tinyStore_ = std::move(store); });
}

void JAVEnvironment::setRecordMap(std::shared_ptr<JAVRecordMap> map) {
    q_->sync([&] { recordMap_ = std::move(map); });
}

void JAVEnvironment::setSeenMap(std::shared_ptr<JAVSeenMap> map) {
    q_->sync([&] { seenMap_ = std::move(map); });
}

std::shared_ptr<JAVSyncCoordinator> JAVEnvironment::syncCoordinator() {
    std::shared_ptr<JAVSyncCoordinator> answer;
    q_->sync([&] {
        // The coordinator gets a weak pointer because the environment owns it; a strong one would
        // keep both alive.
        if (!syncCoordinator_)
            syncCoordinator_ = JAVSyncCoordinator::initWithEnvironment(weak_from_this());
        answer = syncCoordinator_;
    });
    return answer;
}

std::shared_ptr<JAVSyncSessionController> JAVEnvironment::syncController() {
    if (auto held = existingSyncController())
        return held;
    std::lock_guard making(makingSyncController_);
    // Another caller may have made the controller while this one waited for the mutex; without
    // this second look there would be two.
    if (auto held = existingSyncController())
        return held;
    // The maker is copied out so that it can run off q_, where its calls to the getters do not
    // deadlock.
    SyncControllerMaker maker;
    q_->sync([&] { maker = syncControllerMaker_; });
    if (!maker)
        return nullptr;
    tinyStore();
    recordMap();
    // The mutex is still held here and is not recursive, so the maker must not call
    // syncController(). existingSyncController() can be called, but does not yet return the
    // controller being made.
    auto made = maker(shared_from_this());
    q_->sync([&] { syncController_ = made; });
    return made;
}

std::shared_ptr<JAVSyncSessionController> JAVEnvironment::existingSyncController() {
    std::shared_ptr<JAVSyncSessionController> answer;
    q_->sync([&] { answer = syncController_; });
    return answer;
}

// A new maker matters only while no controller is held, as syncController() returns a held one
// without looking at the maker.
void JAVEnvironment::setSyncControllerMaker(SyncControllerMaker maker) {
    q_->sync([&] { syncControllerMaker_ = std::move(maker); });
}

void JAVEnvironment::setSyncController(std::shared_ptr<JAVSyncSessionController> controller) {
    q_->sync([&] { syncController_ = std::move(controller); });
}

std::shared_ptr<JAVDaemon> JAVEnvironment::daemon() {
    std::shared_ptr<JAVDaemon> answer;
    q_->sync([&] { answer = daemon_; });
    return answer;
}

void JAVEnvironment::setDaemon(std::shared_ptr<JAVDaemon> daemon) {
    q_->sync([&] { daemon_ = std::move(daemon); });
}

std::shared_ptr<JAVTinyStore> JAVEnvironment::existingTinyStore() {
    std::shared_ptr<JAVTinyStore> answer;
    q_->sync([&] { answer = tinyStore_; });
    return answer;
}

std::shared_ptr<JAVRecordMap> JAVEnvironment::existingRecordMap() {
    std::shared_ptr<JAVRecordMap> answer;
    q_->sync([&] { answer = recordMap_; });
    return answer;
}

std::shared_ptr<JAVSeenMap> JAVEnvironment::existingSeenMap() {
    std::shared_ptr<JAVSeenMap> answer;
    q_->sync([&] { answer = seenMap_; });
    return answer;
}
