#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "appinstall/FRYAppListSyncing.h"
#include "appinstall/FRYHOPMessage.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/workspace/RNApplicationProxy.h"

namespace appinstall {

// One installed provisioning profile as the sync connection reports it.
struct FRYSyncProfile {
    std::optional<std::string> uuid;
    std::optional<std::string> name;
    std::optional<platform::Date> expiration;
    std::optional<platform::Value> entitlements;
    bool valid = false;
};

// What the sync connection works with, built in main over the platform and by tests and the
// fuzz tree over fakes.
struct FRYSyncEnvironment {
    using ReplyHandler = std::function<void(const std::optional<platform::Dictionary>& reply,
                                            const std::optional<platform::Error>& error)>;
    using ProxyBlock = std::function<void(std::shared_ptr<platform::workspace::RNApplicationProxy>)>;
    using ProfileBlock = std::function<void(const FRYSyncProfile&)>;

    // The messenger: to the paired phone, 30 s, the handler (may be null) runs once.
    std::function<void(const platform::Dictionary& message, int32_t priority,
                       const std::string& logDescription, ReplyHandler handler)>
        send;
    std::function<void(const platform::Dictionary& response, const FRYHOPMessage& to, int32_t priority,
                       const std::string& logDescription)>
        respond;
    // The registry.
    std::function<void(int64_t bundleType, const ProxyBlock& block)> enumerateBundles;
    std::function<std::shared_ptr<platform::workspace::RNApplicationProxy>(const std::string& bundleID)>
        applicationProxy;
    std::function<bool(const std::string& bundleID, const platform::Dictionary& options,
                       platform::Error* error)>
        uninstallApplication;
    // The install coordinator's full uninstall, without user confirmation.
    std::function<void(const std::string& bundleID, std::function<void(std::optional<platform::Error>)>)>
        uninstallApp;
    // The profile store: none when the bytes are no profile, else the install's result (and
    // the profile's UUID for the log).
    std::function<std::optional<uint32_t>(const platform::Data& bytes, std::optional<std::string>* uuid)>
        installProfile;
    std::function<uint32_t(const std::string& uuid)> removeProfile;
    std::function<uint32_t(const ProfileBlock& block)> enumerateProfiles;
    std::function<std::string(uint32_t code)> profileErrorString;
    // Preferences in a container (a device path).
    std::function<void(const std::string& key, const platform::Value& value, const std::string& domain,
                       const std::string& container)>
        setAppValueWithContainer;
    std::function<bool(const std::string& domain, const std::string& container)> appSynchronizeWithContainer;
    // The keybag and notifications.
    std::function<bool()> unlockedSinceBoot;
    // Registers the handler for lock-status changes on the queue; the token, 0 for none.
    std::function<int(const std::shared_ptr<platform::dispatch::Queue>& queue, std::function<void()> handler)>
        registerLockStatus;
    std::function<void(int token)> cancelRegistration;
    std::function<void(const char* name)> post;
    // The system-app installer: whether the install was started. Null: none is started.
    std::function<bool(const std::string& bundleID)> downloadAndInstallApplication;

    // Everything over the platform but the messenger, which sharedSyncConnection adds.
    static FRYSyncEnvironment platformEnvironment();
};

inline constexpr const char* kFRYSyncServiceName = "com.velbin.private.quorl.appsyncferry";
inline constexpr const char* FRYApplicationsUpdatedKernwellNotification = "com.velbin.mittlet.applications.updated";

// Keeps the phone's view of the watch's apps in step and does what the phone asks about
// apps, profiles and preferences. All handling and sending runs on the internal queue.
class FRYWristelSyncConnection : public FRYAppListSyncing,
                                 public std::enable_shared_from_this<FRYWristelSyncConnection> {
public:
    using ListCompletion = std::function<void(const std::optional<platform::Value>& list,
                                              const std::optional<platform::Error>& error)>;
    using DataCompletion = std::function<void(const std::optional<platform::Data>& data,
                                              const std::optional<platform::Error>& error)>;
    using ErrorCompletion = std::function<void(const std::optional<platform::Error>& error)>;

    // The queue stays suspended until the caller has connected the messenger and calls
    // resume(), so nothing runs before the connection is complete.
    static std::shared_ptr<FRYWristelSyncConnection> create(FRYSyncEnvironment environment);
    // The process's connection over the platform, running; null when the sync service's
    // messenger cannot be made.
    static std::shared_ptr<FRYWristelSyncConnection> sharedSyncConnection();
    void resume();

    // The messenger's delegate call.
    void incomingMessage(const FRYHOPMessage& message, const std::string& fromDevice);

    void noteNewApps(const std::vector<std::shared_ptr<platform::workspace::RNApplicationProxy>>& added,
                     const std::vector<std::shared_ptr<platform::workspace::RNApplicationProxy>>& updated,
                     const std::vector<std::string>& removed) override;
    void noteDatabaseRebuild() override;
    void performPeriodicResync() override;
    void noteProfileAdded() override;
    void installWatchAppWithBundleID(const std::string& bundleID);
    void compatibleWatchApplicationsOnCompanionWithCompletion(ListCompletion completion);
    void iconForWatchAppWithBundleID(const std::string& bundleID, uint64_t variant, DataCompletion completion);
    void removeApplicationUserData(ErrorCompletion completion);
    bool unlockedSinceBoot() const;
    // On the internal queue: a missing list counts as empty.
    void deleteSystemAppsNotOnPhone(const std::vector<std::string>& keep);

    // Runs one message's handler on the calling thread (the internal queue's, or a fuzzer's).
    void _onQueue_dispatch(const FRYHOPMessage& message);
    static std::optional<std::string> _bundleIDFromApplicationID(const std::optional<std::string>& applicationID);

    const std::shared_ptr<platform::dispatch::Queue>& internalQueue() const { return internalQueue_; }
    int unlockNotifyToken() const { return unlockNotifyToken_; }

private:
    explicit FRYWristelSyncConnection(FRYSyncEnvironment environment);
    void _registerForUnlockSinceBoot();
    void _queue(std::function<void()> task);
    platform::Dictionary _appInfoEntryForApplication(const platform::workspace::RNApplicationProxy& proxy) const;
    platform::Dictionary _onQueue_buildReunionSyncResponseMessage();
    void _sendReunionSyncRequest();
    void _respond(const platform::Dictionary& response, const FRYHOPMessage& to, int32_t priority,
                  const char* logDescription);
    void _onQueue_handleBeginReunionSyncMessage(const FRYHOPMessage& message);
    void _onQueue_handleDeletionListMessage(const FRYHOPMessage& message);
    void _onQueue_handleInstallProfileMessage(const FRYHOPMessage& message);
    void _onQueue_handleGetProfileListMessage(const FRYHOPMessage& message);
    void _onQueue_handlePrefsUpdateMessage(const FRYHOPMessage& message);
    int64_t _onQueue_updatePrefs(const platform::Dictionary& message);
    void _onQueue_handleRemoveProfileMessage(const FRYHOPMessage& message);
    void _onQueue_handleInstallAppMessage(const FRYHOPMessage& message);
    void _uninstall(const std::string& bundleID);

    const FRYSyncEnvironment env_;
    const std::shared_ptr<platform::dispatch::Queue> internalQueue_;
    int unlockNotifyToken_ = 0; // on the internal queue
};

} // namespace appinstall
