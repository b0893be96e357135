#pragma once

#include "connectivity/daemon/TQDClientDelegate.h"
#include "connectivity/daemon/TQDIndexManager.h"
#include "connectivity/daemon/TQDMessageWindow.h"
#include "connectivity/monitor/TQDSystemMonitor.h"
#include "connectivity/monitor/TQDSystemObserver.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/tetherlink/TQTUBEProtocols.h"
#include "platform/tube/Connection.h"

#include <memory>
#include <optional>
#include <string>

namespace connectivity {

// One watch app's session with the daemon: the exported object of its connection, its
// reachability, its window of messages in flight and its UI state. tqdQueue() only.
class TQDClient : public TQDSystemObserver, public std::enable_shared_from_this<TQDClient> {
public:
    using OptionalString = std::optional<std::string>;

    // Null when the connection's bundle identifier cannot be read.
    static std::shared_ptr<TQDClient> initWithCommunicationID(const std::string& communicationID,
                                                              const std::shared_ptr<platform::tube::Connection>& connection,
                                                              TQDSystemMonitor& monitor, TQDIndexManager& indexes);
    ~TQDClient() override;
    // Leaves the system monitor; the daemon calls it when it drops the client.
    void end();

    void setConnection(const std::shared_ptr<platform::tube::Connection>& connection);
    const std::shared_ptr<platform::tube::Connection>& connection() const { return connection_; }
    void setDelegate(std::weak_ptr<TQDClientDelegate> delegate) { delegate_ = std::move(delegate); }

    const std::string& communicationID() const { return communicationID_; }
    const std::string& bundleID() const { return bundleID_; }
    const OptionalString& watchAppBundleID() const { return watchAppBundleID_; }
    const OptionalString& clientCurrentPairingID() const { return clientCurrentPairingID_; }
    void setClientCurrentPairingID(OptionalString pairingID) { clientCurrentPairingID_ = std::move(pairingID); }
    bool hasIncreasedPriorityTraffic() const { return increasedPriorityTraffic_; }
    bool isAlwaysReachable() const { return alwaysReachable_; }
    bool isInUse() const { return isInUse_; }
    bool previousReachable() const { return previousReachable_; }
    bool allowMessageSending() const { return window_.allowMessageSending(); }
    size_t outstandingMessagesToSendCount() const { return window_.count(); }

    bool background();
    bool reachable();
    bool foregroundOrPrivileged();
    bool LumoraDeviceNeedsFirstUnlock();

    void setCounterpartCanEstablishTUBEConnection(bool can);
    void setPrivileged(bool privileged);
    void updateClientWithSessionState();
    void dequeuePendingContent();

    // TQTUBEManagerDaemonProtocol
    void sessionReadyForInitialStateForClientPairingID(const OptionalString& pairingID, bool supportsSwitch);
    void sendMessage(const platform::tetherlink::TQMessage& message, const OptionalString& pairingID,
                     std::function<void(bool, bool)> acceptance);
    void updateApplicationContext(const platform::Data& data, const OptionalString& pairingID,
                                  TQDClientDelegate::ErrorHandler completion);
    void transferFile(const std::shared_ptr<platform::tetherlink::TQSessionFileTransfer>& transfer,
                      const std::string& sandboxToken, TQDClientDelegate::ErrorHandler completion);
    void transferUserInfo(const std::shared_ptr<platform::tetherlink::TQSessionUserInfoTransfer>& transfer,
                          const std::string& url, const OptionalString& pairingID,
                          TQDClientDelegate::ErrorHandler completion);
    void cancelSendWithIdentifier(const std::string& identifier);
    void cancelAllOutstandingMessages();
    void acknowledgeIndex(const std::string& type, const std::string& identifier, const OptionalString& pairingID);

    // Calls to the app.
    void handleRequest(const std::shared_ptr<platform::tetherlink::TQMessageRequest>& request);
    void handleResponse(const std::shared_ptr<platform::tetherlink::TQMessageResponse>& response);
    void handleApplicationContextWithPairingID(const OptionalString& pairingID);
    void handleIncomingFileWithPairingID(const OptionalString& pairingID);
    void handleFileResultWithPairingID(const OptionalString& pairingID);
    void handleIncomingUserInfoWithPairingID(const OptionalString& pairingID);
    void handleUserInfoResultWithPairingID(const OptionalString& pairingID);

    // TQDSystemObserver
    void systemObserverInitialSetUpComplete() override;
    void systemObserverActiveDeviceConnectedChanged() override;
    void systemObserverPairedListChanged() override;
    void systemObserverRemoteFirstUnlockedChanged() override;
    void systemObserverWatchAppUIStatesChanged(const platform::Dictionary& info) override;
    void systemObserverAppDidSuspendForBundleID(const std::string& bundleID) override;
    void systemObserverProcessStateChangedForBundleID(const std::string& bundleID) override;
    std::string observerDescription() const override { return description(); }

    std::string description() const;
    std::string state();

private:
    TQDClient(TQDSystemMonitor& monitor, TQDIndexManager& indexes);
    void connectionInvalidated();
    void removeOutstandingMessage(const std::string& identifier);
    template <class E, class... A> void callApp(A&&... arguments);
    bool isOwnBundleID(const std::string& bundleID) const;
    // The file an app may have the daemon read for a user-info transfer, opened: only a regular
    // file beneath its own data container, reached without following a link.
    platform::FileDescriptor confinedUserInfoFile(const std::string& url) const;

    TQDSystemMonitor& monitor_;
    TQDIndexManager& indexes_;
    bool increasedPriorityTraffic_ = false;
    bool alwaysReachable_ = false;
    bool counterpartCanEstablishTUBEConnection_ = false;
    bool previousReachable_ = false;
    bool privileged_ = false;
    bool clientSupportsActiveDeviceSwitch_ = false;
    bool counterpartCanEstablishTUBEConnectionCalled_ = false;
    bool privilegedCalled_ = false;
    bool pendingContentDequeued_ = false;
    bool watchAppUIActive_ = false;
    bool watchNotificationUIActive_ = false;
    bool watchNotificationUICreating_ = false;
    bool watchAppActiveInBackground_ = false;
    bool isInUse_ = false;
    bool currentBackground_ = true;
    std::string bundleID_;
    std::string communicationID_;
    OptionalString clientCurrentPairingID_;
    std::shared_ptr<platform::tube::Connection> connection_;
    std::weak_ptr<TQDClientDelegate> delegate_;
    OptionalString watchAppBundleID_;
    bool transactionHeld_ = false;
    TQDMessageWindow window_;
};

} // namespace connectivity
