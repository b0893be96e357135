#pragma once

#include "platform/dispatch/Queue.h"

#include <functional>
#include <memory>
#include <mutex>

class JAVDatabaseFileManager;
class JAVTinyStore;
class JAVRecordMap;
class JAVSeenMap;
class JAVSyncCoordinator;
class JAVSyncSessionController;
class JAVDaemon;

// The daemon's locator of its per-pairing collaborators, each made once on first use.
// Whoever receives the environment keeps it weakly.
class JAVEnvironment : public std::enable_shared_from_this<JAVEnvironment> {
public:
    using SyncControllerMaker = std::function<std::shared_ptr<JAVSyncSessionController>(
        const std::shared_ptr<JAVEnvironment>&)>;

    JAVEnvironment();

    std::shared_ptr<JAVDatabaseFileManager> dbFileManager();
    std::shared_ptr<JAVTinyStore> tinyStore();
    std::shared_ptr<JAVRecordMap> recordMap();
    // Asked again on each use while it cannot be opened.
    std::shared_ptr<JAVSeenMap> seenMap();
    std::shared_ptr<JAVSyncCoordinator> syncCoordinator();
    // Made on first use, once the small store and the record map exist; none while no maker
    // is set.
    std::shared_ptr<JAVSyncSessionController> syncController();
    void setSyncController(std::shared_ptr<JAVSyncSessionController> controller);
    // How syncController() makes the controller: the daemon's, which this library cannot name.
    void setSyncControllerMaker(SyncControllerMaker maker);

    void setDbFileManager(std::shared_ptr<JAVDatabaseFileManager> manager);
    void setTinyStore(std::shared_ptr<JAVTinyStore> store);
    void setRecordMap(std::shared_ptr<JAVRecordMap> map);
    void setSeenMap(std::shared_ptr<JAVSeenMap> map);
    // What is held, none when it was never made: for the way out, which must create nothing.
    std::shared_ptr<JAVTinyStore> existingTinyStore();
    std::shared_ptr<JAVRecordMap> existingRecordMap();
    std::shared_ptr<JAVSeenMap> existingSeenMap();
    std::shared_ptr<JAVSyncSessionController> existingSyncController();
    // Set once by the entry point, never made here.
    std::shared_ptr<JAVDaemon> daemon();
    void setDaemon(std::shared_ptr<JAVDaemon> daemon);

private:
    std::shared_ptr<platform::dispatch::Queue> q_;
    std::shared_ptr<JAVDatabaseFileManager> dbFileManager_;
    std::shared_ptr<JAVTinyStore> tinyStore_;
    std::shared_ptr<JAVRecordMap> recordMap_;
    std::shared_ptr<JAVSeenMap> seenMap_;
    std::shared_ptr<JAVSyncCoordinator> syncCoordinator_;
    std::shared_ptr<JAVSyncSessionController> syncController_;
    SyncControllerMaker syncControllerMaker_;
    // Held while the controller is made, outside q_: it asks the environment for its parts.
    std::mutex makingSyncController_;
    std::shared_ptr<JAVDaemon> daemon_;
};
