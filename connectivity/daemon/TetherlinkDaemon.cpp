#include "connectivity/daemon/TetherlinkDaemon.h"

#include "connectivity/daemon/TQDActivityScheduler.h"
#include "connectivity/daemon/TQDDaemonLog.h"
#include "connectivity/daemon/TQDHOPErrors.h"
#include "connectivity/daemon/TQDIncomingDispatcher.h"
#include "connectivity/monitor/TQDQueue.h"
#include "connectivity/protobuf/TQDPayloadSendType.h"
#include "connectivity/protobuf/TQDProtoDaemonClientsInformation.h"
#include "connectivity/protobuf/TQDProtoMessageResponse.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Uuid.h"
#include "platform/hop/HOPConstants.h"
#include "platform/log/Format.h"
#include "platform/notify/Notify.h"
#include "platform/tetherlink/TQError.h"
#include "platform/tetherlink/TQHelpers.h"
#include "platform/tetherlink/TQNames.h"

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace connectivity {

namespace {

using namespace platform::hop;
using platform::Dictionary;
using platform::Error;
using platform::tetherlink::tqErrorWithCode;
using platform::tetherlink::TQErrorGenericError;

const char* yesNo(bool b) { return b ? "YES" : "NO"; }
std::string orNull(const std::optional<std::string>& s) { return s ? *s : "(null)"; }

platform::Array arrayOf(const std::set<std::string>& items) {
    return platform::Array(items.begin(), items.end());
}

void logStoredResult(TQDContentStore::Outcome stored, const std::string& identifier, const std::string& bundleID,
                     const std::optional<platform::Error>& error) {
    if (stored == TQDContentStore::Outcome::Stored)
        daemonLog().notice("id %{public}@: bundle id: %{public}@ result: %{public}@", identifier, bundleID,
                           error ? error->description() : std::string("SUCCESS"));
}

// The 16 bytes of a UUID string; none for anything else.
std::optional<platform::Data> dataFromUUIDString(const std::string& identifier) {
    auto uuid = platform::Uuid::parse(identifier);
    if (!uuid)
        return std::nullopt;
    const auto& bytes = uuid->bytes();
    return platform::Data(bytes.begin(), bytes.end());
}

} // namespace

TetherlinkDaemon& TetherlinkDaemon::sharedDaemon() {
    static auto* daemon = [] {
        Environment environment;
        environment.monitor = &TQDSystemMonitor::sharedSystemMonitor();
        environment.indexes = &TQDIndexManager::sharedManager();
        environment.registry = TQDPeerRegistry::platformRegistry();
        environment.hopService = TQDHOPTransport::overService(HOPService::initWithService(kTQDHOPServiceIdentifier, true));
        environment.insecureHOPService =
            TQDHOPTransport::overService(HOPService::initWithService(kTQDHOPInsecureServiceIdentifier, true));
        auto made = new std::shared_ptr<TetherlinkDaemon>(create(std::move(environment)));
        if (auto status = (*made)->init(); !status) {
            daemonLog().fault("could not start: %{public}@", status.error().description());
            _exit(70);
        }
        return made;
    }();
    return **daemon;
}

std::shared_ptr<TetherlinkDaemon> TetherlinkDaemon::create(Environment environment) {
    return std::shared_ptr<TetherlinkDaemon>(new TetherlinkDaemon(std::move(environment)));
}

TetherlinkDaemon::TetherlinkDaemon(Environment environment)
    : environment_(std::move(environment)), monitor_(*environment_.monitor), indexes_(*environment_.indexes),
      // The daemon owns them: they never outlive it.
      sendDeadlines_(platform::dispatch::DeadlineSet::create(
          tqdQueue(), [this](const std::string& identifier) { expireSend(identifier); })) {}

TetherlinkDaemon::~TetherlinkDaemon() {
    for (auto* listener : {&tubeListener_, &tubePrivateListener_})
        if (*listener)
            (*listener)->cancel();
    for (auto& [id, client] : communicationIdentifierToClient_)
        client->end();
}

platform::Status TetherlinkDaemon::init(bool startListeners) {
    if (startListeners) {
        auto listener = platform::tube::Listener::create(environment_.serviceName, tqdQueue());
        if (!listener)
            return listener.error();
        auto privateListener =
            platform::tube::Listener::create(environment_.privateServiceName, tqdQueue());
        if (!privateListener)
            return privateListener.error();
        tubeListener_ = *listener;
        tubePrivateListener_ = *privateListener;
        for (auto& l : {tubeListener_, tubePrivateListener_}) {
            l->setDelegate(weak_from_this());
            l->resume();
        }
    }
    for (auto* transport : {environment_.hopService.get(), environment_.insecureHOPService.get()})
        if (transport)
            transport->addDelegate(weak_from_this(), tqdQueue());
    monitor_.addObserver(shared_from_this());
    setUpFirstUnlockAndComplicationRelay();
    notify_post(platform::tetherlink::TQServiceListenerResumedNotification);
    if (environment_.hopService)
        devicesChangedForService(*environment_.hopService);
    return {};
}

// --- Listeners and the registry --------------------------------------------------------------

bool TetherlinkDaemon::shouldAcceptNewConnection(platform::tube::Listener& listener,
                                                 const std::shared_ptr<platform::tube::Connection>& connection) {
    if (&listener == tubeListener_.get())
        return listenerShouldAcceptNewConnection(connection);
    if (&listener == tubePrivateListener_.get())
        return privateListenerShouldAcceptNewConnection(connection);
    return false;
}

bool TetherlinkDaemon::listenerShouldAcceptNewConnection(const std::shared_ptr<platform::tube::Connection>& connection) {
    auto communicationID = tq_connectionCommunicationID(*connection, environment_.registry);
    if (!communicationID) {
        daemonLog().error("could not resolve communication ID for client %{public}@", connectionDescription(*connection));
        return false;
    }
    daemonLog().notice("Accepting new connection from client with bundle ID %{public}@ and communicationID %{public}@",
                       orNull(tq_connectionBundleID(*connection)), *communicationID);
    std::shared_ptr<TQDClient> client;
    if (auto found = communicationIdentifierToClient_.find(*communicationID);
        found != communicationIdentifierToClient_.end()) {
        client = found->second;
        client->setConnection(connection);
    } else if ((client = createNewClientObjectWithCommunicationID(*communicationID, connection))) {
        communicationIdentifierToClient_[*communicationID] = client;
    }
    sendDaemonClientsInformation();
    return client != nullptr;
}

std::shared_ptr<TQDClient> TetherlinkDaemon::createNewClientObjectWithCommunicationID(
    const std::string& communicationID, const std::shared_ptr<platform::tube::Connection>& connection) {
    daemonLog().notice("Creating new client %{public}@ with connection %{public}@",
                       orNull(tq_connectionBundleID(*connection)), connectionDescription(*connection));
    auto client = TQDClient::initWithCommunicationID(communicationID, connection, monitor_, indexes_);
    if (!client)
        return nullptr;
    client->setDelegate(weak_from_this());
    updateClientWithValues(client);
    if (firstUnlockManager_)
        firstUnlockManager_->requestFirstUnlockStateIfNeccessary();
    return client;
}

bool TetherlinkDaemon::privateListenerShouldAcceptNewConnection(
    const std::shared_ptr<platform::tube::Connection>& connection) {
    using namespace platform::tetherlink;
    const bool entitled = tq_connectionHasEntitlement(*connection, TQPrivateServiceComplicationsManagerEntitlement) ||
                          tq_connectionHasEntitlement(*connection, TQPrivateServiceTestToolEntitlement);
    const std::string bundleID = orNull(tq_connectionBundleID(*connection));
    if (!entitled) {
        daemonLog().error("Denying connection from bundle ID %{public}@ with pid %d as it is missing the private "
                          "entitlement. Please contact the Tetherlink team before proceeding!",
                          bundleID, int(connection->processIdentifier()));
        return false;
    }
    daemonLog().notice("Accepting new private connection from client with bundle ID %{public}@", bundleID);
    auto client = std::make_shared<TQDPrivateClient>(connection);
    privateClient_ = client;
    std::weak_ptr<TetherlinkDaemon> weakSelf = weak_from_this();
    std::weak_ptr<TQDPrivateClient> weakClient = client;
    client->setFakePayloadHandler([weakSelf](const std::string& subService, const std::string& type,
                                             const std::optional<platform::Data>& clientData,
                                             const OptionalString& resource, const OptionalString& token, pid_t pid,
                                             TQDPrivateClient::ErrorHandler completion) {
        auto self = weakSelf.lock();
        if (!self)
            return completion(Error::posix(ECANCELED));
        self->injectFakePayload(subService, type, clientData, resource, token, pid, completion);
    });
    client->resume([weakSelf, weakClient] {
        auto self = weakSelf.lock();
        auto c = weakClient.lock();
        if (self && c)
            self->privateClientDisconnected(c);
    });
    updateAllClientsWithValues();
    if (complicationRelay_)
        complicationRelay_->privateClientAccepted();
    return true;
}

void TetherlinkDaemon::privateClientDisconnected(const std::shared_ptr<TQDPrivateClient>& client) {
    daemonLog().notice("%{public}@", client->description());
    if (privateClient_ == client)
        privateClient_.reset();
}

void TetherlinkDaemon::updateAllClientsWithValues() {
    for (auto& [id, client] : communicationIdentifierToClient_)
        updateClientWithValues(client);
}

void TetherlinkDaemon::updateClientWithValues(const std::shared_ptr<TQDClient>& client) {
    if (!monitor_.initialSetUpComplete())
        return;
    client->setCounterpartCanEstablishTUBEConnection(true);
    auto extension = bundleIDForCommunicationID(client->communicationID()).value_or(client->bundleID());
    if (!privateClient_) {
        daemonLog().notice("no private clients connected. Notifying anyone listening to reconnect");
        notify_post(platform::tetherlink::TQPrivateServiceShouldConnectNotification);
        return;
    }
    std::weak_ptr<TQDClient> weakClient = client;
    privateClient_->isExtensionPrivileged(extension, [weakClient](bool privileged, const std::optional<Error>& error) {
        if (error) {
            daemonLog().error("failed isPrivileged check. error: %{public}@", error->description());
            return;
        }
        if (auto c = weakClient.lock())
            c->setPrivileged(privileged);
    });
}

std::optional<std::string> TetherlinkDaemon::bundleIDForCommunicationID(const std::string& communicationID) {
    return monitor_.extensionBundleIDForCompanionAppID(communicationID);
}

void TetherlinkDaemon::sendDaemonClientsInformation() {
    if (!monitor_.tetherlinkServiceAvailable() || !environment_.hopService)
        return;
    daemonLog().notice("sendDaemonClientsInformation");
    const Dictionary options{{HOPSendMessageOptionQueueOneIdentifierKey, std::string("TQDProtoDaemonClientsInformation")},
                             {HOPSendMessageOptionNonWakingKey, true},
                             {HOPSendMessageOptionTimeoutKey, HOPMaxMessageTimeout}};
    platform::Array reachable;
    // A client's reachability may change while it is asked; walk a copy.
    auto clients = communicationIdentifierToClient_;
    for (auto& [id, client] : clients)
        if (client->reachable())
            reachable.push_back(platform::Value(id));
    auto data = platform::writeBinaryPropertyList(platform::Value(std::move(reachable)));
    if (!data) {
        daemonLog().error("error: %{public}@", data.error().description());
        return;
    }
    TQDProtoDaemonClientsInformation information;
    information.setVersion(1);
    information.setInformationData(*data);
    HOPProtobuf protobuf{uint16_t(TQDPayloadSendType::DaemonsClientsInformation), information.data(), false};
    std::string identifier;
    Error error;
    if (!environment_.hopService->sendProtobuf(protobuf, kHOPPriorityUrgent, options, &identifier, &error)) {
        daemonLog().error("error: %{public}@", error.description());
        return;
    }
    rememberSend(identifier, environment_.hopService->serviceName());
    daemonLog().notice("%{public}@", identifier);
}

void TetherlinkDaemon::handleCounterpartDaemonDidStart() {
    daemonLog().notice("handleCounterpartDaemonDidStart");
    sendDaemonClientsInformation();
}

void TetherlinkDaemon::handleDaemonClientsInformation(const TQDProtoDaemonClientsInformation&) {
    daemonLog().error("called on Corvane");
}

void TetherlinkDaemon::clientTUBEConnectionDidDisconnect(const std::shared_ptr<TQDClient>& client) {
    daemonLog().notice("%{public}@", client->description());
    if (client->previousReachable())
        sendDaemonClientsInformation();
    indexes_.clearCacheForBundleID(client->bundleID());
}

void TetherlinkDaemon::clientReachabilityDidChange(const std::shared_ptr<TQDClient>&) {
    daemonLog().notice("clientReachabilityDidChange:");
    sendDaemonClientsInformation();
}

void TetherlinkDaemon::systemObserverInitialSetUpComplete() {
    updateAllClientsWithValues();
    auto kept = std::exchange(receivedBeforeSetUp_, {});
    for (auto& handle : kept)
        handle();
}

bool TetherlinkDaemon::keepUntilSetUp(std::function<void()> handle) {
    // Beyond the bound a message stays unacknowledged, so it comes again at the next start.
    constexpr size_t kMostKept = 256;
    if (monitor_.initialSetUpComplete())
        return false;
    if (receivedBeforeSetUp_.size() < kMostKept)
        receivedBeforeSetUp_.push_back(std::move(handle));
    return true;
}

void TetherlinkDaemon::systemObserverInstalledApplicationsChanged() {
    auto apps = monitor_.LumoraApplicationsContainingWatchApp().value_or(std::set<std::string>{});
    std::vector<std::string> services(apps.begin(), apps.end());
    if (environment_.hopService)
        environment_.hopService->updateSubServices(services);
    daemonLog().notice("updated HOP with list of services: %{public}@",
                       platform::tetherlink::TQCompactStringFromCollection(services));
}

void TetherlinkDaemon::systemObserverAppDidTerminateForBundleID(const std::string& bundleID) {
    for (auto it = communicationIdentifierToClient_.begin(); it != communicationIdentifierToClient_.end(); ++it) {
        const auto& client = it->second;
        if (client->bundleID() != bundleID && client->watchAppBundleID() != bundleID)
            continue;
        const std::string key = it->first;
        client->end();
        communicationIdentifierToClient_.erase(it);
        std::vector<std::string> remaining;
        for (const auto& [id, c] : communicationIdentifierToClient_)
            remaining.push_back(id);
        daemonLog().notice("removing client: %{public}@ from list of clients %{public}@", key,
                           platform::tetherlink::TQCompactStringFromCollection(remaining));
        return;
    }
}

// --- Sending ---------------------------------------------------------------------------------

std::optional<std::set<std::string>> TetherlinkDaemon::tandraIdentifiersForCompanionAppID(
    const std::string& communicationID) {
    std::optional<std::string> watchApp;
    monitor_.watchAppBundleIDForCompanionAppBundleID(
        communicationID, [&](const std::optional<std::string>& found, const std::optional<Error>&) { watchApp = found; });
    if (!watchApp) {
        daemonLog().error("error getting watch app bundle ID");
        return std::nullopt;
    }
    std::set<std::string> identifiers{communicationID, *watchApp};
    if (auto extension = monitor_.extensionBundleIDForCompanionAppID(communicationID))
        identifiers.insert(*extension);
    else
        daemonLog().error("could not add extension bundle ID to tandra identifers for %{public}@", communicationID);
    // The list is written out only when the line is kept: this runs for every app message.
    if (platform::log::Logger::isEnabled(platform::log::Logger::Level::Debug))
        daemonLog().debug("gathered tandra identifiers %{public}@",
                          platform::tetherlink::TQCompactStringFromCollection(identifiers));
    return identifiers;
}

void TetherlinkDaemon::rememberSend(const std::string& identifier, const std::string& subService,
                                    const OptionalString& pairingID) {
    sendIdentifierToSubService_[identifier] = SendDestination{subService, pairingID};
}

void TetherlinkDaemon::sendMessage(const platform::protobuf::PBCodable& message, const std::string& identifier,
                                   bool isResponse, const std::string& clientID, const OptionalString& clientPairingID,
                                   ErrorHandler completion) {
    if (auto error = errorIfPreconditionsNotSatisfied(monitor_.tetherlinkServiceAvailable(), monitor_.pairingID(),
                                                      clientPairingID))
        return completion(error);
    daemonLog().debug(
        "identifier: %{public}@, isResponse: %s, clientID: %{public}@, clientPairingID: %{public}@",
        identifier, yesNo(isResponse), clientID, orNull(clientPairingID));
    if (firstUnlockManager_)
        firstUnlockManager_->requestFirstUnlockStateIfNeccessary();
    // A request goes under its identifier's UUID bytes; one that is no UUID is not sent.
    auto uuid = dataFromUUIDString(identifier);
    if (!isResponse && !uuid) {
        daemonLog().error("identifier %{public}@ is not a UUID", identifier);
        return completion(tqErrorWithCode(TQErrorGenericError));
    }
    auto identifiers = tandraIdentifiersForCompanionAppID(clientID);
    if (!identifiers) {
        daemonLog().error("error getting tandra identifiers");
        return completion(tqErrorWithCode(TQErrorGenericError));
    }
    Dictionary options{{HOPSendMessageOptionUsagePredictionIdentifiersOverrideKey, platform::Value(arrayOf(*identifiers))},
                       {HOPSendMessageOptionTimeoutKey, kTQDMessageTimeoutSeconds},
                       {HOPSendMessageOptionSubServiceKey, clientID}};
    if (isResponse) {
        options[HOPSendMessageOptionPeerResponseIdentifierKey] = identifier;
    } else {
        options[HOPSendMessageOptionExpectsPeerResponseKey] = true;
        options[HOPSendMessageOptionUUIDKey] = *uuid;
    }
    const auto type = isResponse ? TQDPayloadSendType::Response : TQDPayloadSendType::Request;
    HOPProtobuf protobuf{uint16_t(type), message.data(), false};
    std::string sendID;
    Error error;
    if (!environment_.hopService || !environment_.hopService->sendProtobuf(protobuf, kHOPPriorityHigh, options, &sendID, &error)) {
        daemonLog().error("error: %{public}@", error.description());
        return completion(TQErrorForHOPError(error));
    }
    daemonLog().debug("%{public}@", sendID);
    sendIdentifierToHandler_[sendID] = std::move(completion);
    rememberSend(sendID, clientID, clientPairingID);
    sendDeadlines_->add(sendID, std::chrono::seconds(kTQDMessageTimeoutSeconds) + kTQDSendResultGrace);
}

void TetherlinkDaemon::expireSend(const std::string& identifier) {
    auto found = sendIdentifierToHandler_.find(identifier);
    if (found == sendIdentifierToHandler_.end())
        return;
    daemonLog().error("identifier: %{public}@ has no send result; giving up", identifier);
    auto handler = std::move(found->second);
    sendIdentifierToHandler_.erase(found);
    sendIdentifierToSubService_.erase(identifier);
    handler(tqErrorWithCode(TQErrorGenericError));
}

void TetherlinkDaemon::updateApplicationContext(const TQDProtoApplicationContext& context, const std::string& clientID,
                                                const OptionalString& clientPairingID, ErrorHandler completion) {
    if (auto error = errorIfPreconditionsNotSatisfied(monitor_.tetherlinkServiceAvailable(), monitor_.pairingID(),
                                                      clientPairingID))
        return completion(error);
    daemonLog().notice("clientID: %{public}@, clientPairingID: %{public}@", clientID, orNull(clientPairingID));
    const Dictionary options{{HOPSendMessageOptionQueueOneIdentifierKey, clientID},
                             {HOPSendMessageOptionSubServiceKey, clientID},
                             {HOPSendMessageOptionTimeoutKey, HOPMaxMessageTimeout},
                             {HOPSendMessageOptionNonWakingKey, true},
                             {HOPSendMessageOptionBypassTandraKey, true}};
    HOPProtobuf protobuf{uint16_t(TQDPayloadSendType::ApplicationContext), context.data(), false};
    std::string sendID;
    Error error;
    if (!environment_.hopService || !environment_.hopService->sendProtobuf(protobuf, kHOPPriorityHigh, options, &sendID, &error)) {
        daemonLog().error("error: %{public}@", error.description());
        return completion(TQErrorForHOPError(error));
    }
    rememberSend(sendID, clientID, clientPairingID);
    daemonLog().notice("sent identifier: %{public}@", sendID);
    completion(std::nullopt);
}

void TetherlinkDaemon::transferFile(const platform::FileDescriptor& file, const std::string& fileURL,
                                    const Dictionary& metadata, const std::string& identifier,
                                    const std::shared_ptr<TQDClient>& client, ErrorHandler completion) {
    const std::string& clientID = client->communicationID();
    const auto& pairingID = client->clientCurrentPairingID();
    if (auto error = errorIfPreconditionsNotSatisfied(monitor_.tetherlinkServiceAvailable(), monitor_.pairingID(), pairingID))
        return completion(error);
    daemonLog().notice("fileURL: %{public}@, hasMetadata: %s, identifier: %{public}@, clientID: %{public}@, "
                       "clientPairingID: %{public}@",
                       fileURL, yesNo(!metadata.empty()), identifier, clientID, orNull(pairingID));
    auto uuid = dataFromUUIDString(identifier);
    auto identifiers = tandraIdentifiersForCompanionAppID(clientID);
    if (!uuid || !identifiers) {
        daemonLog().error("error getting tandra identifiers");
        return completion(tqErrorWithCode(TQErrorGenericError));
    }
    const Dictionary options{{HOPSendMessageOptionSubServiceKey, clientID},
                             {HOPSendMessageOptionUUIDKey, *uuid},
                             {HOPSendMessageOptionTimeoutKey, HOPMaxMessageTimeout},
                             {HOPSendMessageOptionUsagePredictionIdentifiersOverrideKey, platform::Value(arrayOf(*identifiers))}};
    const int64_t priority = client->hasIncreasedPriorityTraffic() ? kHOPPriorityHigh : kHOPPriorityDefault;
    std::string sendID;
    Error error;
    if (!environment_.hopService ||
        !environment_.hopService->sendResource(file, metadata, priority, options, &sendID, &error)) {
        daemonLog().error("failed due to %{public}@", error.description());
        return completion(TQErrorForHOPError(error));
    }
    rememberSend(sendID, clientID, pairingID);
    daemonLog().notice("%{public}@", sendID);
    completion(std::nullopt);
}

void TetherlinkDaemon::transferUserInfo(const platform::FileDescriptor& file, const Dictionary& metadata,
                                        const std::string& identifier, const std::string& clientID,
                                        const OptionalString& clientPairingID, ErrorHandler completion) {
    if (auto error = errorIfPreconditionsNotSatisfied(monitor_.tetherlinkServiceAvailable(), monitor_.pairingID(),
                                                      clientPairingID))
        return completion(error);
    daemonLog().notice("identifier: %{public}@, clientID: %{public}@, pairingID: %{public}@", identifier, clientID,
                       orNull(clientPairingID));
    auto uuid = dataFromUUIDString(identifier);
    auto identifiers = tandraIdentifiersForCompanionAppID(clientID);
    if (!uuid || !identifiers) {
        daemonLog().error("error getting tandra identifiers");
        return completion(tqErrorWithCode(TQErrorGenericError));
    }
    const Dictionary options{{HOPSendMessageOptionSubServiceKey, clientID},
                             {HOPSendMessageOptionUUIDKey, *uuid},
                             {HOPSendMessageOptionTimeoutKey, HOPMaxMessageTimeout},
                             {HOPSendMessageOptionNonWakingKey, true},
                             {HOPSendMessageOptionUsagePredictionIdentifiersOverrideKey, platform::Value(arrayOf(*identifiers))}};
    std::string sendID;
    Error error;
    if (!environment_.hopService ||
        !environment_.hopService->sendResource(file, metadata, kHOPPriorityHigh, options, &sendID, &error)) {
        daemonLog().error("error: %{public}@", error.description());
        return completion(TQErrorForHOPError(error));
    }
    rememberSend(sendID, clientID, clientPairingID);
    daemonLog().notice("%{public}@", sendID);
    completion(std::nullopt);
}

void TetherlinkDaemon::cancelSendWithIdentifier(const std::string& identifier) {
    Error error;
    if (environment_.hopService && environment_.hopService->cancelIdentifier(identifier, &error))
        daemonLog().notice("%{public}@", identifier);
    else
        daemonLog().error("error cancelling send %{public}@", identifier);
}

// --- Receiving -------------------------------------------------------------------------------

TQDHOPTransport* TetherlinkDaemon::transportFor(const HOPService& service) {
    for (auto* transport : {environment_.hopService.get(), environment_.insecureHOPService.get()})
        if (transport && transport->serviceName() == service.serviceName())
            return transport;
    return nullptr;
}

std::optional<std::string> TetherlinkDaemon::pairingIDForHOPUniqueDeviceID(const std::string& uniqueID) {
    if (!environment_.hopService)
        return std::nullopt;
    for (const auto& device : environment_.hopService->devices())
        if (device.uniqueIDOverride == uniqueID)
            return monitor_.pairingIDForBTUUID(device.nsuuid);
    return std::nullopt;
}

void TetherlinkDaemon::receivedProtobuf(TQDHOPTransport& service, const HOPProtobuf& protobuf, const std::string& fromID,
                                        const HOPMessageContext& context) {
    if (keepUntilSetUp([this, s = &service, protobuf, fromID, context] { receivedProtobuf(*s, protobuf, fromID, context); }))
        return;
    std::optional<std::string> pairingID;
    if (auto device = service.deviceForFromID(fromID))
        pairingID = pairingIDForHOPUniqueDeviceID(device->uniqueIDOverride);
    contentStoreFailed_ = false;
    TQDIncomingDispatcher::dispatchProtobuf(*this, protobuf, context, pairingID);
    if (contentStoreFailed_) {
        daemonLog().error("store failed: %{public}@ left unacknowledged", context.outgoingResponseIdentifier);
        return;
    }
    service.sendAckForMessageWithContext(context);
}

void TetherlinkDaemon::receivedResource(TQDHOPTransport& service, const std::string& url, const Dictionary& metadata,
                                        const std::string& fromID, const HOPMessageContext& context) {
    if (keepUntilSetUp([this, s = &service, url, metadata, fromID, context] {
            receivedResource(*s, url, metadata, fromID, context);
        }))
        return;
    std::optional<std::string> pairingID;
    if (auto device = service.deviceForFromID(fromID))
        pairingID = pairingIDForHOPUniqueDeviceID(device->uniqueIDOverride);
    contentStoreFailed_ = false;
    TQDIncomingDispatcher::dispatchResource(*this, url, metadata, context, pairingID);
    // Content whose store failed for an I/O reason stays unacknowledged, so the link delivers
    // it again when the daemon next starts.
    if (contentStoreFailed_) {
        daemonLog().error("store failed: %{public}@ left unacknowledged", context.outgoingResponseIdentifier);
        return;
    }
    service.sendAckForMessageWithContext(context);
}

void TetherlinkDaemon::sendResult(TQDHOPTransport& service, const std::string& identifier,
                                  bool success, const std::optional<Error>& error) {
    (void)service;
    SendDestination destination;
    if (auto found = sendIdentifierToSubService_.find(identifier);
        found != sendIdentifierToSubService_.end()) {
        destination = std::move(found->second);
        sendIdentifierToSubService_.erase(found);
    }
    const std::string& communicationID = destination.subService;
    if (success)
        daemonLog().debug("identifier: %{public}@, communicationID: %{public}@", identifier,
                          communicationID);
    else
        daemonLog().error(
            "failed. identifier: %{public}@, communicationID: %{public}@ due to %{public}@",
            identifier, communicationID, error ? error->description() : std::string("(null)"));
    if (communicationID == kTQDHOPServiceIdentifier ||
        communicationID == kTQDHOPInsecureServiceIdentifier)
        return;
    auto mapped = success ? std::nullopt : TQErrorForHOPError(error);
    // A failure always carries an error, so the app never reads it as a success.
    if (!success && !mapped)
        mapped = platform::tetherlink::tqErrorWithCode(platform::tetherlink::TQErrorGenericError);
    if (auto found = sendIdentifierToHandler_.find(identifier);
        found != sendIdentifierToHandler_.end()) {
        daemonLog().debug("identifier: %{public}@, communicationID: %{public}@ has a completion "
                          "handler, invoking it",
                          identifier, communicationID);
        auto handler = std::move(found->second);
        sendIdentifierToHandler_.erase(found);
        sendDeadlines_->remove(identifier);
        handler(mapped);
        return;
    }
    if (communicationID.empty())
        return;
    // Under the pairing the send went to, not the one active now.
    const OptionalString& pairingID = destination.pairingID;
    if (notifyIfFileTransferWithCommunicationID(communicationID, pairingID, identifier, success,
                                                mapped)) {
        daemonLog().notice(
            "identifier: %{public}@, communicationID: %{public}@ was a file transfer", identifier,
            communicationID);
        return;
    }
    if (notifyIfUserInfoTransferWithCommunicationID(communicationID, pairingID, identifier, success,
                                                    mapped)) {
        daemonLog().notice(
            "identifier: %{public}@, communicationID: %{public}@ was a user info transfer",
            identifier, communicationID);
        return;
    }
    daemonLog().error("identifier: %{public}@, communicationID: %{public}@ failed to find transfer",
                      identifier, communicationID);
}

void TetherlinkDaemon::devicesChangedForService(TQDHOPTransport& service) {
    bool connected = false;
    for (const auto& device : service.devices())
        connected = connected || (device.isActive && device.isConnected);
    monitor_.setActiveDeviceConnected(connected);
}

void TetherlinkDaemon::switchedActivePairedDevice(TQDHOPTransport& service, const HOPDevice& device,
                                                  std::function<void()> acknowledgementBlock) {
    if (&service == environment_.hopService.get())
        monitor_.handleSwitchStartedByHOP();
    daemonLog().notice("%{public}@ \"%{public}@\". Acknowledging switch with HOP", service.serviceName(), device.name);
    acknowledgementBlock();
}

void TetherlinkDaemon::incomingUnhandledProtobuf(HOPService& service, const std::string&, const HOPProtobuf& protobuf,
                                                 const std::string& fromID, const HOPMessageContext& context) {
    if (auto* transport = transportFor(service))
        receivedProtobuf(*transport, protobuf, fromID, context);
}

void TetherlinkDaemon::incomingResourceAtURL(HOPService& service, const std::string&, const std::string& url,
                                             const Dictionary& metadata, const std::string& fromID,
                                             const HOPMessageContext& context) {
    if (auto* transport = transportFor(service))
        receivedResource(*transport, url, metadata, fromID, context);
}

void TetherlinkDaemon::didSendWithSuccess(HOPService& service, const std::string&, const std::string& identifier,
                                          bool success, const std::optional<Error>& error) {
    if (auto* transport = transportFor(service))
        sendResult(*transport, identifier, success, error);
}

void TetherlinkDaemon::connectedDevicesChanged(HOPService& service, const std::vector<HOPDevice>&) {
    daemonLog().notice("service:connectedDevicesChanged:");
    if (auto* transport = transportFor(service))
        devicesChangedForService(*transport);
}

void TetherlinkDaemon::devicesChanged(HOPService& service, const std::vector<HOPDevice>&) {
    daemonLog().notice("service:devicesChanged:");
    if (auto* transport = transportFor(service))
        devicesChangedForService(*transport);
}

void TetherlinkDaemon::didSwitchActivePairedDevice(HOPService& service, const HOPDevice& device,
                                                   std::function<void()> acknowledgementBlock) {
    if (auto* transport = transportFor(service))
        return switchedActivePairedDevice(*transport, device, std::move(acknowledgementBlock));
    acknowledgementBlock();
}

void TetherlinkDaemon::handleIncomingRequest(std::shared_ptr<platform::tetherlink::TQMessageRequest> request,
                                             const std::string& communicationID, bool) {
    auto found = communicationIdentifierToClient_.find(communicationID);
    auto client = found == communicationIdentifierToClient_.end() ? nullptr : found->second;
    daemonLog().notice("request: %{public}@, communicationID: %{public}@, client: %{public}@", request->identifier,
                       communicationID, client ? client->description() : std::string("(null)"));
    if (client && client->connection())
        return client->handleRequest(request);
    daemonLog().notice("received %{public}@ without an active watch app", request->identifier);
    TQDProtoMessageResponse response;
    response.setVersion(1);
    response.setDictionaryMessage(request->isDictionaryMessage);
    response.setErrorCode(platform::tetherlink::TQErrorNotReachable);
    const std::string identifier = request->identifier;
    sendMessage(response, identifier, true, communicationID, request->pairingID,
                [identifier](const std::optional<Error>& error) {
                    if (error)
                        daemonLog().error("failed to send 'not reachable' response error for message request %{public}@",
                                          identifier);
                    else
                        daemonLog().notice("completed");
                });
}

void TetherlinkDaemon::handleIncomingResponse(std::shared_ptr<platform::tetherlink::TQMessageResponse> response,
                                              const std::string& communicationID) {
    auto found = communicationIdentifierToClient_.find(communicationID);
    if (found != communicationIdentifierToClient_.end())
        found->second->handleResponse(response);
}

// First unlock and the complication relay are handled by their own parts of the daemon;
// until they are there, what arrives for them is logged and dropped.
void TetherlinkDaemon::handleIncomingApplicationContext(const platform::Data& clientData,
                                                        const std::string& communicationID,
                                                        const OptionalString& pairingID) {
    auto bundleID = bundleIDForCommunicationID(communicationID);
    daemonLog().notice("appContextDataSize: %ld, bundleID: %{public}@, pairingID: %{public}@", long(clientData.size()),
                       orNull(bundleID), orNull(pairingID));
    auto store = contentStoreFor(bundleID, pairingID);
    if (!store)
        return;
    auto stored = store->storeAppContext(clientData);
    contentStoreFailed_ = stored == TQDContentStore::Outcome::Failed;
    if (stored != TQDContentStore::Outcome::Stored)
        return;
    auto found = communicationIdentifierToClient_.find(communicationID);
    if (found != communicationIdentifierToClient_.end() && found->second->connection())
        return found->second->handleApplicationContextWithPairingID(pairingID);
    notifyTandraOfPendingContentForCompanionAppID(communicationID, false);
}

void TetherlinkDaemon::handleIncomingUserInfoTransferProto(const platform::tetherlink::TQDProtoUserInfoTransfer& proto,
                                                           const std::string& communicationID,
                                                           const OptionalString& pairingID, const std::string& sendID) {
    const std::string transferID = proto.transferIdentifier() ? *proto.transferIdentifier() : std::string();
    daemonLog().notice("communicationID: %{public}@, pairingID: %{public}@, sendID: %{public}@, userInfoID: %{public}@",
                       communicationID, orNull(pairingID), sendID, transferID);
    auto transfer = platform::tetherlink::TQSessionUserInfoTransfer::initWithTranferIdentifier(transferID, sendID, true);
    Error error;
    if (proto.clientData() && !transfer->updateUserInfoData(*proto.clientData(), &error))
        daemonLog().error("error setting user info data. error: %{public}@", error.description());
    auto bundleID = bundleIDForCommunicationID(communicationID);
    daemonLog().notice("userInfoTransfer: %{public}@, bundleID: %{public}@, pairingID: %{public}@",
                       transfer->transferIdentifier, orNull(bundleID), orNull(pairingID));
    auto store = contentStoreFor(bundleID, pairingID);
    if (!store)
        return;
    auto stored = store->storeComplicationUserInfo(*transfer, indexes_.userInfoIndexForBundleID(*bundleID, *pairingID).get());
    contentStoreFailed_ = stored == TQDContentStore::Outcome::Failed;
    if (stored != TQDContentStore::Outcome::Stored)
        return;
    auto found = communicationIdentifierToClient_.find(communicationID);
    if (found != communicationIdentifierToClient_.end())
        found->second->handleIncomingUserInfoWithPairingID(pairingID);
    handleComplicationPingForCommunicationIdentifier(communicationID);
}

void TetherlinkDaemon::handleFirstUnlockState(const platform::Data& bytes) {
    firstUnlockManager_->handleFirstUnlockState(bytes);
}
void TetherlinkDaemon::handleFirstUnlockRequest(const platform::Data& bytes) {
    firstUnlockManager_->handleFirstUnlockRequest(bytes);
}
void TetherlinkDaemon::handleFirstUnlockAck(const platform::Data& bytes) {
    firstUnlockManager_->handleFirstUnlockAck(bytes);
}

void TetherlinkDaemon::handleTwinstartComplicationsStartedWithIdentifier(const std::string& identifier) {
    complicationRelay_->handleTwinstartComplicationsStartedWithIdentifier(identifier);
}

void TetherlinkDaemon::handleTwinstartComplicationsStartedAck(const TQDProtoTwinstartComplicationsStartedAck&,
                                                              const std::string&) {
    daemonLog().error("called on Corvane");
}

void TetherlinkDaemon::handleIncomingUserInfoURL(const std::string& url, const std::string& communicationID,
                                                 const OptionalString& pairingID, const std::string& sendID) {
    auto bundleID = bundleIDForCommunicationID(communicationID);
    daemonLog().notice("userInfoURL: %{public}@, communicationID: %{public}@, pairingID: %{public}@, sendID: %{public}@",
                       url, communicationID, orNull(pairingID), sendID);
    if (!bundleID)
        daemonLog().error("missing required values. communicationID: %{public}@, bundleID: "
                          "%{public}@, pairingID: %{public}@",
                          communicationID, orNull(bundleID), orNull(pairingID));
    else
        daemonLog().notice(
            "incomingUserInfoURL: %{public}@, bundleID: %{public}@, pairingID: %{public}@, "
            "userInfoIdentifier: %{public}@",
            url, *bundleID, orNull(pairingID), sendID);
    auto store = bundleID ? contentStoreFor(bundleID, pairingID) : nullptr;
    auto stored =
        store ? store->storeUserInfo(url, sendID,
                                     indexes_.userInfoIndexForBundleID(*bundleID, *pairingID).get())
              : TQDContentStore::Outcome::Refused;
    unlink(url.c_str()); // the spool's copy; what was stored is an archive of it
    contentStoreFailed_ = stored == TQDContentStore::Outcome::Failed;
    if (stored != TQDContentStore::Outcome::Stored && stored != TQDContentStore::Outcome::Duplicate)
        return;
    auto found = communicationIdentifierToClient_.find(communicationID);
    if (found != communicationIdentifierToClient_.end() && found->second->connection())
        return found->second->handleIncomingUserInfoWithPairingID(pairingID);
    notifyTandraOfPendingContentForCompanionAppID(communicationID, false);
}

void TetherlinkDaemon::handleIncomingFileURL(const std::string& url, const std::string& communicationID,
                                             const OptionalString& pairingID, const std::string& sendID,
                                             const Dictionary& metadata) {
    auto bundleID = bundleIDForCommunicationID(communicationID);
    auto userInfo = metadata.find("u");
    const bool hasUserInfo = userInfo != metadata.end() && userInfo->second.isData();
    daemonLog().notice("fileURL: %{public}@, communicationID: %{public}@, pairingID: %{public}@, sendID: %{public}@, "
                       "hasMetadata: %s",
                       url, communicationID, orNull(pairingID), sendID, hasUserInfo ? "YES" : "NO");
    if (!pairingID || !bundleID) {
        daemonLog().error("missing required values. communicationID: %{public}@, bundleID: %{public}@, pairingID: %{public}@",
                          communicationID, orNull(bundleID), orNull(pairingID));
        unlink(url.c_str());
        return;
    }
    daemonLog().notice(
        "incomingFileURL: %{public}@, bundleID: %{public}@, fileIdentifier: %{public}@, "
        "hasUserInfoData: %s",
        url, *bundleID, sendID, hasUserInfo ? "YES" : "NO");
    auto store = contentStoreFor(bundleID, pairingID);
    if (!store) {
        unlink(url.c_str());
        return;
    }
    auto index = indexes_.fileIndexForBundleID(*bundleID, *pairingID);
    std::optional<platform::Data> userInfoData;
    if (hasUserInfo)
        userInfoData = userInfo->second.asData();
    auto stored = store->storeFile(url, sendID, userInfoData, index.get());
    unlink(url.c_str()); // what was not moved stays the spool's
    if (stored.outcome != TQDContentStore::Outcome::Stored) {
        contentStoreFailed_ = stored.outcome == TQDContentStore::Outcome::Failed;
        if (stored.error)
            daemonLog().error("failed to move file to client %{public}@ inbox. error: %{public}@", *bundleID,
                              stored.error->description());
        return;
    }
    auto found = communicationIdentifierToClient_.find(communicationID);
    if (found != communicationIdentifierToClient_.end() && found->second->connection())
        return found->second->handleIncomingFileWithPairingID(pairingID);
    notifyTandraOfPendingContentForCompanionAppID(communicationID, false);
}

bool TetherlinkDaemon::notifyIfFileTransferWithCommunicationID(const std::string& communicationID,
                                                               const OptionalString& pairingID,
                                                               const std::string& sendID, bool success,
                                                               const std::optional<Error>& error) {
    auto bundleID = bundleIDForCommunicationID(communicationID);
    auto store = bundleID ? contentStoreFor(bundleID, pairingID) : nullptr;
    if (!store || !store->transferExists(TQDContentStore::TransferKind::File, sendID))
        return false;
    daemonLog().notice("sendID: %{public}@, communicationID: %{public}@ found valid file transfer", sendID,
                       communicationID);
    logStoredResult(store->storeTransferResult(TQDContentStore::TransferKind::File, sendID,
                                               success ? std::nullopt : error,
                                               indexes_.fileResultsIndexForBundleID(*bundleID, *pairingID).get()),
                    sendID, *bundleID, success ? std::nullopt : error);
    if (auto found = communicationIdentifierToClient_.find(communicationID);
        found != communicationIdentifierToClient_.end())
        found->second->handleFileResultWithPairingID(pairingID);
    return true;
}

bool TetherlinkDaemon::notifyIfUserInfoTransferWithCommunicationID(const std::string& communicationID,
                                                                   const OptionalString& pairingID,
                                                                   const std::string& sendID, bool success,
                                                                   const std::optional<Error>& error) {
    using Kind = TQDContentStore::TransferKind;
    auto bundleID = bundleIDForCommunicationID(communicationID);
    auto store = bundleID ? contentStoreFor(bundleID, pairingID) : nullptr;
    if (!store)
        return false;
    std::optional<std::string> identifier;
    auto derived = success ? platform::tetherlink::TQTransferIdentifierFromComplicationIdentifier(sendID) : std::nullopt;
    if (derived && store->transferExists(Kind::UserInfo, *derived)) {
        daemonLog().notice("sendID: %{public}@, communicationID: %{public}@ found valid complication user info", sendID,
                           communicationID);
        cancelSendWithIdentifier(*derived);
        identifier = derived;
    } else if (store->transferExists(Kind::UserInfo, sendID)) {
        identifier = sendID;
    }
    if (!identifier)
        return false;
    daemonLog().notice("sendID: %{public}@, communicationID: %{public}@ found valid user info", sendID, communicationID);
    logStoredResult(store->storeTransferResult(Kind::UserInfo, *identifier, success ? std::nullopt : error,
                                               indexes_.userInfoResultsIndexForBundleID(*bundleID, *pairingID).get()),
                    *identifier, *bundleID, success ? std::nullopt : error);
    if (auto found = communicationIdentifierToClient_.find(communicationID);
        found != communicationIdentifierToClient_.end())
        found->second->handleUserInfoResultWithPairingID(pairingID);
    return true;
}

void TetherlinkDaemon::notifyTandraOfPendingContentForCompanionAppID(const std::string& communicationID,
                                                                     bool forComplication) {
    daemonLog().notice("%{public}@", communicationID);
    auto extension = bundleIDForCommunicationID(communicationID);
    TQDSystemMonitor* monitor = &monitor_;
    monitor_.watchAppBundleIDForCompanionAppBundleID(
        communicationID, [monitor, extension, communicationID, forComplication](const OptionalString& watchAppID,
                                                                                const std::optional<Error>& error) {
            if (!watchAppID) {
                daemonLog().error("failed to retrieve WatchApp bundleID for %@ due to %@", communicationID,
                                  error ? error->description() : std::string("(null)"));
                return;
            }
            monitor->extensionSupportsBackgroundLaunch(
                extension.value_or(*watchAppID), [watchAppID, forComplication](bool supported) {
                    if (!supported) {
                        daemonLog().debug("%{public}@ doesn't support background launching", *watchAppID);
                        return;
                    }
                    TQDActivityScheduler::shared().submitLaunchActivity(*watchAppID, forComplication);
                });
        });
}

std::unique_ptr<TQDContentStore> TetherlinkDaemon::contentStoreFor(const OptionalString& bundleID,
                                                                   const OptionalString& pairingID) {
    auto container = bundleID ? monitor_.dataContainerURLForBundleID(*bundleID) : std::nullopt;
    if (!pairingID || !container) {
        daemonLog().error("missing info (data container: %{public}@, pairingID: %{public}@)", orNull(container),
                          orNull(pairingID));
        return nullptr;
    }
    auto store = std::make_unique<TQDContentStore>(*container, *pairingID);
    return store->isUsable() ? std::move(store) : nullptr;
}

// --- State -----------------------------------------------------------------------------------

std::string TetherlinkDaemon::state() {
    using platform::log::format;
    using platform::tetherlink::TQCompactStringFromCollection;
    std::vector<std::string> handlers;
    for (const auto& [id, handler] : sendIdentifierToHandler_)
        handlers.push_back(id);
    std::string clients;
    for (auto& [id, client] : communicationIdentifierToClient_)
        clients += client->state();
    std::string out = firstUnlockManager_ ? firstUnlockManager_->state() + "\n" : std::string();
    out += "TetherlinkDaemon\n";
    out += "-------------\n";
    out += format("HOP Service: %@\n", environment_.hopService ? environment_.hopService->serviceName() : std::string("(null)"));
    out += format("TUBE Listener: %@\n", tubeListener_ ? tubeListener_->serviceName() : std::string("(null)"));
    out += format("TUBE Private Listener: %@\n", tubePrivateListener_ ? tubePrivateListener_->serviceName() : std::string("(null)"));
    out += format("Private Client: %@\n", privateClient_ ? privateClient_->description() : std::string("(null)"));
    out += format("Pending Message Requests: %@\n", std::string("{}"));
    out += format("Send Identifier To Handler: %@\n", TQCompactStringFromCollection(handlers));
    out += format("Pending Paired Sync Complications Started Identifier: %@\n",
                  orNull(complicationRelay_ ? complicationRelay_->pendingTwinstartComplicationsStartedIdentifier()
                                            : std::nullopt));
    out += format("Pending Pings For Extension Bundle IDs: %@\n",
                  TQCompactStringFromCollection(complicationRelay_ ? complicationRelay_->pendingPingsForExtensionBundleIDs()
                                                                   : std::set<std::string>{}));
    out += format("Pending Extension Bundle IDs To Be Privileged: %@\n",
                  TQCompactStringFromCollection(pendingExtensionBundleIDsToBePrivileged_));
    out += format("Tandra Scheduler: %@\n",
                  std::string(TQDActivityScheduler::shared().hasScheduler() ? "<_TASScheduler>" : "(null)"));
    out += format("Clients:\n%@\n", clients);
    return out;
}

} // namespace connectivity

namespace connectivity {

// --- First unlock and the complication relay -------------------------------------------------

void TetherlinkDaemon::setUpFirstUnlockAndComplicationRelay() {
    std::weak_ptr<TetherlinkDaemon> weakSelf = weak_from_this();
    TQDComplicationRelay::Delegate relay;
    relay.privateClient = [weakSelf] {
        auto self = weakSelf.lock();
        return self ? self->privateClient_ : nullptr;
    };
    relay.sendAck = [weakSelf](const std::string& identifier, bool success) {
        if (auto self = weakSelf.lock())
            self->sendTwinstartForComplicationsStartedAckWithIdentifier(identifier, success);
    };
    relay.postShouldConnect = [] { notify_post(platform::tetherlink::TQPrivateServiceShouldConnectNotification); };
    complicationRelay_ = TQDComplicationRelay::create(std::move(relay));

    TQDFakePayloadInjector::Target target;
    target.incomingProtobuf = [weakSelf](const HOPProtobuf& protobuf, const HOPMessageContext& context) {
        auto self = weakSelf.lock();
        if (self && self->environment_.hopService)
            self->receivedProtobuf(*self->environment_.hopService, protobuf, context.fromID, context);
    };
    target.incomingResource = [weakSelf](const std::string& url, const Dictionary& metadata,
                                         const HOPMessageContext& context) {
        auto self = weakSelf.lock();
        if (self && self->environment_.hopService)
            self->receivedResource(*self->environment_.hopService, url, metadata, context.fromID, context);
        else
            unlink(url.c_str());
    };
    fakePayloadInjector_ = std::make_unique<TQDFakePayloadInjector>(
        std::move(target), environment_.temporaryDirectory.empty() ? TQDFakePayloadInjector::processTemporaryDirectory()
                                                                   : environment_.temporaryDirectory);

    firstUnlockManager_ = TQDFirstUnlockManager::create(
        monitor_, *this, environment_.firstUnlockPlatform.value_or(TQDFirstUnlockManager::Platform::standard()));
}

bool TetherlinkDaemon::sendOnInsecureService(uint16_t type, const platform::Data& bytes, int64_t priority,
                                             const Dictionary& options, std::string* sendID, Error* error) {
    if (!environment_.insecureHOPService) {
        *error = Error::posix(ENOTCONN);
        return false;
    }
    HOPProtobuf protobuf{type, bytes, false};
    if (!environment_.insecureHOPService->sendProtobuf(protobuf, priority, options, sendID, error))
        return false;
    rememberSend(*sendID, environment_.insecureHOPService->serviceName());
    return true;
}

void TetherlinkDaemon::sendFirstUnlockMessage(uint16_t type, const platform::Data& bytes, int64_t priority,
                                              const char* queueOneIdentifier) {
    if (!monitor_.tetherlinkServiceAvailable())
        return;
    const Dictionary options{{HOPSendMessageOptionQueueOneIdentifierKey, std::string(queueOneIdentifier)},
                             {HOPSendMessageOptionTimeoutKey, HOPMaxMessageTimeout}};
    std::string sendID;
    Error error;
    if (sendOnInsecureService(type, bytes, priority, options, &sendID, &error))
        daemonLog().notice("%{public}@", sendID);
    else
        daemonLog().error("%{public}@", error.description());
}

void TetherlinkDaemon::sendFirstUnlockState(const TQDProtoFirstUnlockState& state) {
    sendFirstUnlockMessage(uint16_t(TQDPayloadSendType::FirstUnlockState), state.data(), kHOPPriorityUrgent,
                           "TQDProtoCompanionFirstUnlockState");
}

void TetherlinkDaemon::sendFirstUnlockRequest(const TQDProtoFirstUnlockRequest& request) {
    sendFirstUnlockMessage(uint16_t(TQDPayloadSendType::FirstUnlockRequest), request.data(), kHOPPriorityHigh,
                           "TQDProtoCompanionFirstUnlockRequest");
}

void TetherlinkDaemon::sendFirstUnlockAck(const TQDProtoFirstUnlockAck& ack) {
    sendFirstUnlockMessage(uint16_t(TQDPayloadSendType::FirstUnlockAck), ack.data(), kHOPPriorityHigh,
                           "TQDProtoCompanionFirstUnlockAck");
}

void TetherlinkDaemon::handleComplicationPingForCommunicationIdentifier(const std::string& communicationID) {
    daemonLog().notice("for %{public}@", communicationID);
    auto bundleID = bundleIDForCommunicationID(communicationID);
    if (!bundleID) {
        daemonLog().error("no extension for %{public}@", communicationID);
        return;
    }
    complicationRelay_->handleComplicationPingForBundleID(*bundleID);
}

void TetherlinkDaemon::sendTwinstartForComplicationsStartedAckWithIdentifier(const std::string& identifier,
                                                                            bool success) {
    if (!monitor_.tetherlinkServiceAvailable())
        return;
    const Dictionary options{{HOPSendMessageOptionQueueOneIdentifierKey, std::string("TQDProtoTwinstartComplicationsStartedAck")},
                             {HOPSendMessageOptionPeerResponseIdentifierKey, identifier}};
    TQDProtoTwinstartComplicationsStartedAck ack;
    ack.setVersion(1);
    ack.setSuccess(success);
    std::string sendID;
    Error error;
    if (sendOnInsecureService(uint16_t(TQDPayloadSendType::TwinstartComplicationsStartedAck), ack.data(),
                              kHOPPriorityHigh, options, &sendID, &error))
        daemonLog().notice("%{public}@, success: %s, sendIdentifier: %{public}@", identifier, yesNo(success), sendID);
    else
        daemonLog().error("%{public}@ error: %{public}@", identifier, error.description());
}

void TetherlinkDaemon::injectFakePayload(const std::string& subService, const std::string& type,
                                         const std::optional<platform::Data>& clientData,
                                         const OptionalString& resource, const OptionalString& token, pid_t pid,
                                         const TQDPrivateClient::ErrorHandler& completion) {
    fakePayloadInjector_->fakeIncomingPayload(subService, type, clientData, resource, token, pid, completion);
}

} // namespace connectivity
