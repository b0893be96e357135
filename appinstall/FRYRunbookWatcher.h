#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "appinstall/FRYAppListSyncing.h"
#include "appinstall/FRYRunbookRegistry.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Uuid.h"
#include "platform/foundation/Value.h"
#include "platform/fs/FileURL.h"

// Keeps the list of apps the phone must know about (bundle identifier -> registry sequence
// number) in step with the registry, saved with the registry database's UUID, and hands every
// change to the sync connection.
namespace appinstall {

inline constexpr const char* kFRYAvailableAppsFileName = "AvailableApps.plist";
inline constexpr uint64_t kFRYAvailableAppsVersion = 2;
// A registry that keeps changing identity while it is scanned is scanned again this often.
inline constexpr int kFRYResyncMaxRetries = 3;

struct FRYRunbookWatcherEnvironment {
    std::shared_ptr<FRYRunbookRegistry> registry;
    std::shared_ptr<FRYAppListSyncing> syncConnection;
    platform::fs::FileURL listURL;
};

class FRYRunbookWatcher {
public:
    // The process's watcher over the environment of the first call; that call queues the load.
    static std::shared_ptr<FRYRunbookWatcher> sharedWatcher(const FRYRunbookWatcherEnvironment& environment);
    // A watcher of its own, for tests; its load is queued too. Its queued work holds no
    // reference to it: keep it until its queue is drained.
    static std::shared_ptr<FRYRunbookWatcher> make(FRYRunbookWatcherEnvironment environment);
    // The list file in the data directory.
    static platform::fs::FileURL availableAppsURL();

    // The user info of the registry's registered and unregistered notifications.
    void applicationInstalledWithUserInfoDictionary(const platform::Dictionary& userInfo);
    void applicationUninstalledWithUserInfoDictionary(const platform::Dictionary& userInfo);

    const std::shared_ptr<platform::dispatch::Queue>& stateQueue() const { return stateQueue_; }

private:
    explicit FRYRunbookWatcher(FRYRunbookWatcherEnvironment environment);
    void queueLoad();
    void loadOnQueue();

    void _onQueue_reSyncWithRN();
    bool _onQueue_infoMatchesCurrentRNDatabaseWithUUID(std::optional<platform::Uuid>* currentUUID);
    void _onQueue_writeAppListToDisk();
    void _onQueue_noteNewApps(const FRYProxyList& added, const FRYProxyList& updated,
                              const std::vector<std::string>& removed);
    void _onQueue_noteDatabaseRebuild();
    // One pass of the resync; false when the registry changed identity during it.
    bool resyncPass(bool* changed, bool* hadUUID);
    void installedOnQueue(const std::vector<std::string>& bundleIDs);
    void uninstalledOnQueue(const std::vector<std::string>& bundleIDs);
    void finishNotification(bool matched);

    const FRYRunbookWatcherEnvironment environment_;
    const std::shared_ptr<platform::dispatch::Queue> stateQueue_;
    // Both on stateQueue_.
    std::optional<platform::Uuid> lastRNUUID_;
    std::optional<std::map<std::string, uint64_t>> appList_;
};

} // namespace appinstall
