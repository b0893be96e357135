#pragma once

#include "consent/PRVDSyncControllerInterface.h"
#include "consent/sync/PRVDSyncRetry.h"
#include "consent/sync/PRVDSyncType.h"
#include "platform/dispatch/CancellableBlock.h"
#include "platform/dispatch/Queue.h"
#include "platform/kz/KZService.h"
#include "platform/pairing/PQDevice.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::tube {
class Transaction;
}

namespace grantd {

// The companion sync service the phone's sessions arrive on.
inline constexpr const char* kPRVSyncServiceIdentifier = "com.velbin.private.quorl.grantd.sync";

class PRVDMessageController;
class PRVDSyncAccessChanges;
class PRVDSyncClientAccessAction;
class PRVDSyncUpdateAccessAction;

// Keeps the watch's consent decisions in step with the phone through the companion sync
// service: waits for the first unlock, follows the active pairing, turns decisions into
// delta changes, and applies the changes and reset syncs of the phone's sessions. All state
// but the flags' readers belongs to the controller queue. The watch is always the secondary
// store.
class PRVDSyncController final : public PRVDSyncControllerInterface,
                                 public platform::kz::KZServiceDelegate,
                                 public platform::kz::KZSessionDelegate,
                                 public platform::kz::KZChangeSerializer,
                                 public std::enable_shared_from_this<PRVDSyncController> {
public:
    using Changes = std::vector<std::shared_ptr<platform::kz::KZChange>>;

    using AccessDidUpdateHandler = std::function<void(const PRVDSyncUpdateAccessAction&)>;

    // The one controller, made (and its engine started) on first use; never destroyed.
    static PRVDSyncController* sharedSyncController();
    // What received changes are applied with; set before the first sharedSyncController. Without
    // it the phone's sessions are refused.
    static void setAccessChanges(std::shared_ptr<PRVDSyncAccessChanges> changes);

    bool isSyncingEnabled() override;
    void syncAccessUpdateForServiceIdentifier(const std::string& service, const std::string& client,
                                              int clientType, int accessStatus,
                                              int updateType) override;
    void syncAccessUpdateForServiceIdentifier(const std::string& service,
                                              const std::optional<std::string>& masterClient,
                                              const std::string& slaveClient, int clientType,
                                              uint64_t accessStatus, uint64_t updateType);
    void syncAccessAction(std::shared_ptr<platform::kz::KZChange> action, uint64_t updateType);
    void beginBatchingDeltaChanges();
    void endBatchingDeltaChanges();
    void willShutdown() override;
    void testSyncStatus() override;
    void testSyncSet(const platform::Dictionary& request) override;
    void testMemoryPressureCritical() override;
    void handleMemoryPressureCritical();
    // The nine-line status; any thread.
    std::string syncStatusDescriptionString();
    std::string description() { return syncStatusDescriptionString(); }
    // "<prefix> (why: Request|Fault|Error)" for a capture's reason.
    static std::string ulogStateTitle(const std::string& prefix, uint64_t reason);

    // A paired-device request waiting for the phone's answer: `session` is its identity, and
    // `request` what it asked for. An update for the same service, watch client and client type
    // runs the handler (on the controller queue) and does not terminate the client.
    void setSyncSession(const void* session,
                        std::shared_ptr<const PRVDSyncClientAccessAction> request,
                        AccessDidUpdateHandler handler);
    void removeAccessDidUpdateHandlerForSession(const void* session);
    // The paired-device message controller, once the set-up after the first unlock made it.
    std::shared_ptr<PRVDMessageController> messageController();

    static platform::kz::KZChangeType kzChangeTypeForUpdateType(uint64_t updateType);
    static uint64_t updateTypeForKZChangeType(platform::kz::KZChangeType type);
    static std::string stringForKZChangeType(int64_t type);

    // KZServiceDelegate
    bool startSession(platform::kz::KZService&,
                      const std::shared_ptr<platform::kz::KZSession>& session,
                      platform::Error* error) override;
    void sessionEnded(platform::kz::KZService&,
                      const std::shared_ptr<platform::kz::KZSession>& session,
                      const std::optional<platform::Error>& error) override;
    std::shared_ptr<platform::kz::KZSession>
    willPreferSession(platform::kz::KZService&,
                      const std::shared_ptr<platform::kz::KZSession>& session,
                      const std::shared_ptr<platform::kz::KZSession>& over) override;
    void targetDeviceProximityChanged(platform::kz::KZService&, bool inProximity) override;
    void encounteredError(platform::kz::KZService&, const platform::Error& error,
                          const platform::Dictionary& context) override;
    void willSwitchFromPairingID(platform::kz::KZService&, const std::optional<std::string>& from,
                                 const std::optional<std::string>& to) override;
    void didSwitchFromPairingID(platform::kz::KZService&, const std::optional<std::string>& from,
                                const std::optional<std::string>& to) override;

    // KZSessionDelegate
    platform::kz::KZChangesState enqueueChanges(platform::kz::KZSession& session,
                                                const Enqueuer& enqueue,
                                                platform::Error* error) override;
    void applyChanges(platform::kz::KZSession& session,
                      const std::vector<std::shared_ptr<platform::kz::KZChange>>& changes,
                      Completion completion) override;
    bool resetDataStore(platform::kz::KZSession& session, platform::Error* error) override;
    void didEndWithError(platform::kz::KZSession& session,
                         const std::optional<platform::Error>& error) override;

    // KZChangeSerializer
    platform::Data dataFromChange(const platform::kz::KZChange& change) override;
    std::shared_ptr<platform::kz::KZChange>
    changeFromData(const platform::Data& data, platform::kz::KZChangeType type) override;

private:
    using Continuation = std::function<void(const Changes&)>;
    PRVDSyncController() = default;
    bool init();
    void initializeSyncEngine();
    void initializeSyncEngineAfterDeviceUnlock();
    void lockStatusChanged();
    void
    didReturnToPreviouslyPairedDevice(const std::shared_ptr<platform::pairing::PQDevice>& device);
    void didPairToDevice(const std::shared_ptr<platform::pairing::PQDevice>& device);
    void didUnPairDevice();
    Continuation makePostPairingContinuation();
    void setSyncingEnabled(bool enabled);
    void addDeltaSyncChange(const std::shared_ptr<platform::kz::KZChange>& change);
    void endDeltaChangeBatching();
    void sendSyncSessionDidFinishWithResult(int result,
                                            const std::optional<platform::Error>& error);
    void logSessionFailure(const std::string& id, const std::optional<platform::Error>& error);
    void initiateResetSync();
    void resetSyncingAndCancelAnyInFlightSessions();
    // Puts a failed or cancelled session's changes back (none: the delta lists alone) and
    // schedules a retry.
    void retrySyncSession(const platform::kz::KZSession* session);
    void foldSessionChanges(bool resetSession);
    void retrySyncForPendingState();
    std::optional<std::string> savedSyncStateFile() const;
    bool writeSyncState();
    void loadSavedSyncState();
    void removeSavedSyncState();
    void saveOwedState();
    void writeSyncStateAndAllowTermination();
    void eventRetry();
    void setupOSStateHandler();
    std::string statusText();
    void asyncUnlessOnQueue(std::function<void()> work);
    void aquire_transaction();
    void release_transaction();
    void releaseTransactionIfNothingOwed();
    bool acceptReceivingSession(const std::shared_ptr<platform::kz::KZSession>& session,
                                platform::Error* error);
    void configure(platform::kz::KZSession& session);
    // False when the decision was not stored.
    bool _updateDatabase(uint64_t updateType, const PRVDSyncUpdateAccessAction& update);
    std::vector<AccessDidUpdateHandler>
    _syncSessionHandlerForUpdateAccessAction(const PRVDSyncUpdateAccessAction& update);
    bool onQueue() const;
    void syncUnlessOnQueue(const std::function<void()>& work);
    void makeStorageRoot(const std::string& root);

    std::shared_ptr<platform::dispatch::Queue> queue_;
    std::shared_ptr<platform::dispatch::Queue> sessionsQueue_;
    struct WaitingRequest {
        std::shared_ptr<const PRVDSyncClientAccessAction> request;
        AccessDidUpdateHandler handler;
    };
    // On the sessions queue only.
    std::map<const void*, WaitingRequest> syncSessionsHandlers_;
    std::shared_ptr<PRVDSyncAccessChanges> accessChanges_;
    bool isSyncingEnabled_ = false;
    bool isMaster_ = false;
    bool hostDeviceUnlocked_ = false;
    bool batchDeltaChanges_ = false;
    std::shared_ptr<platform::pairing::PQDevice> pairedDevice_;
    std::optional<std::string> pairedDeviceStorageRoot_;
    std::shared_ptr<platform::kz::KZService> syncService_;
    PRVDSyncType pendingSyncType_ = PRVDSyncType::None;
    Changes pendingDeltaSyncChanges_;
    Changes sessionSyncChanges_;
    Changes sessionPendingConfirmationSyncChanges_;
    std::shared_ptr<platform::tube::Transaction> syncTransaction_;
    PRVDSyncRetry retry_;
    std::shared_ptr<platform::dispatch::CancellableBlock> eventRetryBlock_;
    uint64_t sessionPerMessageTimeoutSecs_ = 300;
    uint64_t eventRetryIntervalSecs_ = 60;
    bool sessionShouldCancelWhenActive_ = false;
    bool retryTestMaxRetry_ = false;
    bool shuttingDown_ = false;
    uint64_t stateHandler_ = 0;
    std::mutex messageControllerMutex_;
    std::shared_ptr<PRVDMessageController> messageController_;
    int lockStatusToken_ = -1;
};

} // namespace grantd
