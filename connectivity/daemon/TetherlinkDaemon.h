#pragma once

#include "connectivity/daemon/TQDClient.h"
#include "connectivity/daemon/TQDClientDelegate.h"
#include "connectivity/daemon/TQDComplicationRelay.h"
#include "connectivity/daemon/TQDContentStore.h"
#include "connectivity/daemon/TQDFakePayloadInjector.h"
#include "connectivity/daemon/TQDFirstUnlockManager.h"
#include "connectivity/daemon/TQDFirstUnlockSender.h"
#include "connectivity/daemon/TQDHOPTransport.h"
#include "connectivity/daemon/TQDIncomingHandler.h"
#include "connectivity/daemon/TQDIndexManager.h"
#include "connectivity/daemon/TQDPeerIdentity.h"
#include "connectivity/daemon/TQDPrivateClient.h"
#include "connectivity/monitor/TQDSystemMonitor.h"
#include "connectivity/monitor/TQDSystemObserver.h"
#include "platform/dispatch/DeadlineSet.h"
#include "platform/hop/HOPService.h"
#include "platform/tube/Listener.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace connectivity {

inline constexpr const char* kTQDHOPServiceIdentifier = "com.velbin.private.quorl.tetherlink";
inline constexpr const char* kTQDHOPInsecureServiceIdentifier = "com.velbin.private.quorl.tetherlink.classd";
// A message's own timeout on the device-to-device service, in seconds, and how much longer
// the daemon waits for its send result before it gives the app's slot back.
inline constexpr int64_t kTQDMessageTimeoutSeconds = 15;
inline constexpr std::chrono::seconds kTQDSendResultGrace{30};

// The daemon: both local-service listeners, the registry of clients by communication
// identifier, and everything sent and received over the two device-to-device services.
// Everything runs on tqdQueue().
class TetherlinkDaemon : public TQDClientDelegate,
                         public TQDSystemObserver,
                         public TQDIncomingHandler,
                         public TQDFirstUnlockSender,
                         public platform::hop::HOPServiceDelegate,
                         public platform::tube::ListenerDelegate,
                         public std::enable_shared_from_this<TetherlinkDaemon> {
public:
    using OptionalString = std::optional<std::string>;
    using ErrorHandler = TQDClientDelegate::ErrorHandler;

    static constexpr const char* kServiceName = "com.velbin.tetherd";
    static constexpr const char* kPrivateServiceName = "com.velbin.tetherd.private";

    struct Environment {
        TQDSystemMonitor* monitor = nullptr;
        TQDIndexManager* indexes = nullptr;
        TQDPeerRegistry registry;
        std::shared_ptr<TQDHOPTransport> hopService;
        std::shared_ptr<TQDHOPTransport> insecureHOPService;
        std::string serviceName = kServiceName;
        std::string privateServiceName = kPrivateServiceName;
        // Defaults and keybag of the first-unlock exchange; tetherd's own when absent.
        std::optional<TQDFirstUnlockManager::Platform> firstUnlockPlatform;
        // Where injected payloads are written; the process's temporary directory when empty.
        std::string temporaryDirectory;
    };

    // The process's daemon over the platform's services; made once, never destroyed.
    static TetherlinkDaemon& sharedDaemon();
    static std::shared_ptr<TetherlinkDaemon> create(Environment environment);
    ~TetherlinkDaemon() override;
    // The start-up sequence: listeners, services, observers, the listener-resumed post. Fails
    // when a listener cannot start.
    platform::Status init(bool startListeners = true);

    // Listener decisions.
    bool shouldAcceptNewConnection(platform::tube::Listener& listener,
                                   const std::shared_ptr<platform::tube::Connection>& connection) override;
    bool listenerShouldAcceptNewConnection(const std::shared_ptr<platform::tube::Connection>& connection);
    bool privateListenerShouldAcceptNewConnection(const std::shared_ptr<platform::tube::Connection>& connection);

    void sendDaemonClientsInformation();
    void updateAllClientsWithValues();
    void updateClientWithValues(const std::shared_ptr<TQDClient>& client);
    std::optional<std::string> bundleIDForCommunicationID(const std::string& communicationID);
    std::optional<std::string> pairingIDForHOPUniqueDeviceID(const std::string& uniqueID);
    const std::map<std::string, std::shared_ptr<TQDClient>>& clients() const { return communicationIdentifierToClient_; }
    std::string state();

    // TQDClientDelegate
    void clientTUBEConnectionDidDisconnect(const std::shared_ptr<TQDClient>& client) override;
    void clientReachabilityDidChange(const std::shared_ptr<TQDClient>& client) override;
    void sendMessage(const platform::protobuf::PBCodable& message, const std::string& identifier, bool isResponse,
                     const std::string& clientID, const OptionalString& clientPairingID,
                     ErrorHandler completion) override;
    void updateApplicationContext(const TQDProtoApplicationContext& context, const std::string& clientID,
                                  const OptionalString& clientPairingID, ErrorHandler completion) override;
    void transferFile(const platform::FileDescriptor& file, const std::string& fileURL,
                      const platform::Dictionary& metadata, const std::string& identifier,
                      const std::shared_ptr<TQDClient>& client, ErrorHandler completion) override;
    void transferUserInfo(const platform::FileDescriptor& file, const platform::Dictionary& metadata,
                          const std::string& identifier, const std::string& clientID,
                          const OptionalString& clientPairingID, ErrorHandler completion) override;
    void cancelSendWithIdentifier(const std::string& identifier) override;

    // TQDSystemObserver
    void systemObserverInitialSetUpComplete() override;
    void systemObserverInstalledApplicationsChanged() override;
    void systemObserverAppDidTerminateForBundleID(const std::string& bundleID) override;
    std::string observerDescription() const override { return "<TetherlinkDaemon>"; }

    // Receiving, from either service.
    void receivedProtobuf(TQDHOPTransport& service, const platform::hop::HOPProtobuf& protobuf,
                          const std::string& fromID, const platform::hop::HOPMessageContext& context);
    void receivedResource(TQDHOPTransport& service, const std::string& url, const platform::Dictionary& metadata,
                          const std::string& fromID, const platform::hop::HOPMessageContext& context);
    void sendResult(TQDHOPTransport& service, const std::string& identifier, bool success,
                    const std::optional<platform::Error>& error);
    void devicesChangedForService(TQDHOPTransport& service);
    void switchedActivePairedDevice(TQDHOPTransport& service, const platform::hop::HOPDevice& device,
                                    std::function<void()> acknowledgementBlock);

    // HOPServiceDelegate
    void incomingUnhandledProtobuf(platform::hop::HOPService& service, const std::string& account,
                                   const platform::hop::HOPProtobuf& protobuf, const std::string& fromID,
                                   const platform::hop::HOPMessageContext& context) override;
    void incomingResourceAtURL(platform::hop::HOPService& service, const std::string& account, const std::string& url,
                               const platform::Dictionary& metadata, const std::string& fromID,
                               const platform::hop::HOPMessageContext& context) override;
    void didSendWithSuccess(platform::hop::HOPService& service, const std::string& account,
                            const std::string& identifier, bool success,
                            const std::optional<platform::Error>& error) override;
    void connectedDevicesChanged(platform::hop::HOPService& service,
                                 const std::vector<platform::hop::HOPDevice>& devices) override;
    void devicesChanged(platform::hop::HOPService& service,
                        const std::vector<platform::hop::HOPDevice>& devices) override;
    void didSwitchActivePairedDevice(platform::hop::HOPService& service, const platform::hop::HOPDevice& device,
                                     std::function<void()> acknowledgementBlock) override;

    // TQDIncomingHandler
    void handleIncomingRequest(std::shared_ptr<platform::tetherlink::TQMessageRequest> request,
                               const std::string& communicationID, bool isInUse) override;
    void handleIncomingResponse(std::shared_ptr<platform::tetherlink::TQMessageResponse> response,
                                const std::string& communicationID) override;
    void handleIncomingApplicationContext(const platform::Data& clientData, const std::string& communicationID,
                                          const OptionalString& pairingID) override;
    void handleCounterpartDaemonDidStart() override;
    void handleDaemonClientsInformation(const TQDProtoDaemonClientsInformation& information) override;
    void handleIncomingUserInfoTransferProto(const platform::tetherlink::TQDProtoUserInfoTransfer& transfer,
                                             const std::string& communicationID, const OptionalString& pairingID,
                                             const std::string& sendID) override;
    void handleFirstUnlockState(const platform::Data& bytes) override;
    void handleFirstUnlockRequest(const platform::Data& bytes) override;
    void handleFirstUnlockAck(const platform::Data& bytes) override;
    void handleTwinstartComplicationsStartedWithIdentifier(const std::string& identifier) override;
    void handleTwinstartComplicationsStartedAck(const TQDProtoTwinstartComplicationsStartedAck& ack,
                                                const std::string& identifier) override;
    void handleIncomingUserInfoURL(const std::string& url, const std::string& communicationID,
                                   const OptionalString& pairingID, const std::string& sendID) override;
    void handleIncomingFileURL(const std::string& url, const std::string& communicationID,
                               const OptionalString& pairingID, const std::string& sendID,
                               const platform::Dictionary& metadata) override;

    // TQDFirstUnlockSender
    void sendFirstUnlockState(const TQDProtoFirstUnlockState& state) override;
    void sendFirstUnlockRequest(const TQDProtoFirstUnlockRequest& request) override;
    void sendFirstUnlockAck(const TQDProtoFirstUnlockAck& ack) override;

    // The complication relay.
    void handleComplicationPingForCommunicationIdentifier(const std::string& communicationID);
    void sendTwinstartForComplicationsStartedAckWithIdentifier(const std::string& identifier, bool success);
    const std::shared_ptr<TQDFirstUnlockManager>& firstUnlockManager() const { return firstUnlockManager_; }
    const std::shared_ptr<TQDComplicationRelay>& complicationRelay() const { return complicationRelay_; }
    const std::shared_ptr<TQDPrivateClient>& privateClient() const { return privateClient_; }

private:
    explicit TetherlinkDaemon(Environment environment);
    void setUpFirstUnlockAndComplicationRelay();
    // One of the daemon's own messages on the insecure service, to the default paired device.
    bool sendOnInsecureService(uint16_t type, const platform::Data& bytes, int64_t priority,
                               const platform::Dictionary& options, std::string* sendID, platform::Error* error);
    void sendFirstUnlockMessage(uint16_t type, const platform::Data& bytes, int64_t priority,
                                const char* queueOneIdentifier);
    void injectFakePayload(const std::string& subService, const std::string& type,
                           const std::optional<platform::Data>& clientData, const OptionalString& resource,
                           const OptionalString& token, pid_t pid, const TQDPrivateClient::ErrorHandler& completion);
    std::shared_ptr<TQDClient> createNewClientObjectWithCommunicationID(
        const std::string& communicationID, const std::shared_ptr<platform::tube::Connection>& connection);
    std::optional<std::set<std::string>> tandraIdentifiersForCompanionAppID(const std::string& communicationID);
    void privateClientDisconnected(const std::shared_ptr<TQDPrivateClient>& client);
    TQDHOPTransport* transportFor(const platform::hop::HOPService& service);
    // Gives up on a send whose result has not come in time.
    void expireSend(const std::string& identifier);
    // The sub-service and the pairing identifier a send went under, for its result: the
    // active pairing may have changed by then.
    void rememberSend(const std::string& identifier, const std::string& subService,
                      const OptionalString& pairingID = std::nullopt);
    // Record the result of the app's own file or user-info transfer; false when the send was
    // neither.
    bool notifyIfFileTransferWithCommunicationID(const std::string& communicationID, const OptionalString& pairingID,
                                                 const std::string& sendID, bool success,
                                                 const std::optional<platform::Error>& error);
    bool notifyIfUserInfoTransferWithCommunicationID(const std::string& communicationID,
                                                     const OptionalString& pairingID, const std::string& sendID,
                                                     bool success, const std::optional<platform::Error>& error);
    // Wakes the watch app of a companion app that is not connected, through a launch activity.
    void notifyTandraOfPendingContentForCompanionAppID(const std::string& communicationID, bool forComplication);
    // The store over an app's data container, or null (logged) without one.
    std::unique_ptr<TQDContentStore> contentStoreFor(const OptionalString& bundleID, const OptionalString& pairingID);

    Environment environment_;
    TQDSystemMonitor& monitor_;
    TQDIndexManager& indexes_;
    std::shared_ptr<platform::tube::Listener> tubeListener_;
    std::shared_ptr<platform::tube::Listener> tubePrivateListener_;
    std::shared_ptr<TQDPrivateClient> privateClient_;
    std::map<std::string, std::shared_ptr<TQDClient>> communicationIdentifierToClient_;
    std::map<std::string, ErrorHandler> sendIdentifierToHandler_;
    std::shared_ptr<platform::dispatch::DeadlineSet> sendDeadlines_;
    // The sub-service and destination pairing of each send in flight, since a send result
    // carries neither.
    struct SendDestination {
        std::string subService;
        OptionalString pairingID;
    };
    std::map<std::string, SendDestination> sendIdentifierToSubService_;
    std::map<std::string, std::string> pendingMessageRequests_;
    std::set<std::string> pendingExtensionBundleIDsToBePrivileged_;
    std::shared_ptr<TQDFirstUnlockManager> firstUnlockManager_;
    std::shared_ptr<TQDComplicationRelay> complicationRelay_;
    std::unique_ptr<TQDFakePayloadInjector> fakePayloadInjector_;
    // Set by a store of received content that failed for an I/O reason.
    bool contentStoreFailed_ = false;
    // What the phone sent before the system monitor knew the pairing and the apps (a delivery
    // again at start-up), handled once it does.
    std::vector<std::function<void()>> receivedBeforeSetUp_;
    // Keeps a message for after the monitor's set-up; false when it is handled now.
    bool keepUntilSetUp(std::function<void()> handle);
};

} // namespace connectivity
