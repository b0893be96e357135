#pragma once

#include "platform/dispatch/Queue.h"

#include <memory>

class JAVDatabaseFileManager;
class JAVTinyStore;
class JAVRecordMap;
class JAVSeenMap;
class JAVSyncCoordinator;
class JAVSyncSessionController;
class JAVDaemon;

// The daemon's locator of its per-pairing collaborators, each made once on first use. Only
// what the state files need so far; the sync controller, coordinator and daemon join it with
// the daemon itself. Whoever receives the environment keeps it weakly.
class JAVEnvironment : public std::enable_shared_from_this<JAVEnvironment> {
public:
    JAVEnvironment();

    std::shared_ptr<JAVDatabaseFileManager> dbFileManager();
    std::shared_ptr<JAVTinyStore> tinyStore();
    std::shared_ptr<JAVRecordMap> recordMap();
    // Asked again on each use while it cannot be opened.
    std::shared_ptr<JAVSeenMap> seenMap();
    std::shared_ptr<JAVSyncCoordinator> syncCoordinator();
    // Set by whoever runs the sessions; none until then.
    std::shared_ptr<JAVSyncSessionController> syncController();
    void setSyncController(std::shared_ptr<JAVSyncSessionController> controller);

    void setDbFileManager(std::shared_ptr<JAVDatabaseFileManager> manager);
    void setTinyStore(std::shared_ptr<JAVTinyStore> store);
    void setRecordMap(std::shared_ptr<JAVRecordMap> map);
    void setSeenMap(std::shared_ptr<JAVSeenMap> map);
    // What is held, none when it was never made: for the way out, which must create nothing.
    std::shared_ptr<JAVTinyStore> existingTinyStore();
    std::shared_ptr<JAVRecordMap> existingRecordMap();
    std::shared_ptr<JAVSeenMap> existingSeenMap();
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
    std::shared_ptr<JAVDaemon> daemon_;
};
