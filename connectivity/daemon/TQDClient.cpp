/*
 * Represents one app to the daemon and relays between the app's connection and the daemon's
 * delegate. Requests from the app enter through the exported service, are checked, and go on to
 * the delegate; results and incoming content go back through callApp(). System monitor events
 * update flags from which reachability is derived, and updateClientWithSessionState() sends the
 * outcome to the app. Nothing is sent until both the counterpart and privilege setters have been
 * called and initial set-up is complete. The client must be owned by a shared_ptr, since handlers
 * hold weak references to it, and end() undoes its registrations.
 */
#include "connectivity/daemon/TQDClient.h"

#include "connectivity/daemon/TQDDaemonLog.h"
#include "connectivity/daemon/TQDPeerIdentity.h"
#include "connectivity/monitor/TQDQueue.h"
#include "connectivity/protobuf/TQDProtoMessageRequest.h"
#include "connectivity/protobuf/TQDProtoMessageResponse.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/fs/BeneathDirectory.h"
#include "platform/log/Format.h"
#include "platform/tetherlink/TQError.h"
#include "platform/tetherlink/TQHelpers.h"
#include "platform/tetherlink/TQNames.h"
#include "platform/tube/Proxy.h"
#include "platform/tube/Row.h"
#include "platform/tube/Service.h"
#include "platform/tube/Transaction.h"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

namespace connectivity {

namespace {

using platform::tetherlink::TQTUBEManagerClientProtocol;
using App = TQTUBEManagerClientProtocol;

// The communication ID is appended to form the transaction name. Begin and end have to build the
// same string or the transaction is not balanced.
constexpr const char* kTransactionPrefix = "com.velbin.tetherd.client-";

const char* yesNo(bool b) { return b ? "YES" : "NO"; }

std::string orNull(const std::optional<std::string>& s) { return s ? *s : "(null)"; }

// The UI-state entry's flag under a numeric key; anything but a number is false.
bool uiFlag(const platform::Dictionary& entry, const char* key) {
    auto found = entry.find(key);
    if (found == entry.end() || !found->second.isNumber())
        return false;
    return found->second.asInt() != 0;
}

// The trailing slash makes the match stop at a component: "/a/bc" is not beneath "/a/b", and
// neither is "/a/b" itself. The test is purely textual and resolves neither ".." nor links, so
// confinedUserInfoFile() does not rely on it alone.
bool beneath(const std::string& path, const std::string& folder) {
    std::string prefix = folder;
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

// Yields the path with links resolved, or nothing when realpath fails, for example because a
// component does not exist.
std::optional<std::string> realPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved))
        return std::nullopt;
    return std::string(resolved);
}

using platform::tetherlink::TQTUBEManagerDaemonProtocol;
using Daemon = TQTUBEManagerDaemonProtocol;
using Weak = std::weak_ptr<TQDClient>;

// The daemon interface of an app's connection. Handlers run on the connection's queue, the
// daemon's queue; an object that did not decode as its class is refused.
template <class E, class F> platform::tube::Row<E> oneWay(Weak weak, F body) {
    // Builds a row for a call without a reply. The weak reference keeps the service from
    // prolonging the client's life, since the client owns the connection the service is exported
    // on; a call that arrives after the client is gone is dropped.
    return platform::tube::row<E>(nullptr, platform::tube::RunOn::connection(),
                                  [weak, body](const platform::tube::Caller&, auto... arguments) {
                                      if (auto self = weak.lock())
                                          body(*self, std::move(arguments)...);
                                  });
}

// The delegate takes its handler as a copyable function, while a reply may be movable only, so the
// reply lives in a shared_ptr that the copies share.
template <class Reply> auto errorReply(std::shared_ptr<Reply> reply) {
    return [reply](const std::optional<platform::Error>& error) { (*reply)(error); };
}

platform::tube::Service daemonService(Weak weak) {
    using platform::tube::row;
    using platform::tube::RunOn;
    // Rows that owe the app an error use this when the client is gone or the argument is unusable,
    // so the app still gets an answer.
    auto gone = [] { return platform::tetherlink::tqErrorWithCode(platform::tetherlink::TQErrorGenericError); };
    return platform::tube::service<Daemon>(
        row<Daemon::SessionReady>(nullptr, RunOn::connection(),
                                  [weak](const platform::tube::Caller&, std::optional<std::string> pairingID,
                                         bool supportsSwitch, auto reply) {
                                      // Answered before the client is touched, so the reply goes
                                      // out ahead of any SessionStateChanged call that the handler
                                      // triggers.
                                      reply(std::nullopt);
                                      if (auto self = weak.lock())
                                          self->sessionReadyForInitialStateForClientPairingID(pairingID, supportsSwitch);
                                  }),
        row<Daemon::SendMessage>(nullptr, RunOn::connection(),
                                 [weak](const platform::tube::Caller&, platform::tetherlink::TQMessage message,
                                        std::optional<std::string> pairingID, auto reply) {
                                     auto self = weak.lock();
                                     // A message holding neither a request nor a response has
                                     // nothing to send and is answered as not accepted, with no
                                     // further message allowed.
                                     if (!self || (!message.request && !message.response))
                                         return reply(false, false);
                                     auto shared = std::make_shared<decltype(reply)>(std::move(reply));
                                     self->sendMessage(message, pairingID,
                                                       [shared](bool accepted, bool next) { (*shared)(accepted, next); });
                                 }),
        row<Daemon::UpdateApplicationContext>(nullptr, RunOn::connection(),
                                              [weak, gone](const platform::tube::Caller&, platform::Data data,
                                                           std::optional<std::string> pairingID, auto reply) {
                                                  auto self = weak.lock();
                                                  if (!self)
                                                      return reply(gone());
                                                  self->updateApplicationContext(
                                                      data, pairingID,
                                                      errorReply(std::make_shared<decltype(reply)>(std::move(reply))));
                                              }),
        row<Daemon::TransferFile>(
            nullptr, RunOn::connection(),
            [weak, gone](const platform::tube::Caller&, std::shared_ptr<platform::tetherlink::TQSessionFileTransfer> transfer,
                         std::string token, std::optional<std::string>, auto reply) {
                auto self = weak.lock();
                // transferFile() dereferences transfer->file for the metadata, so a transfer
                // without a file must be turned away here. The unnamed pairing ID argument is not
                // used; the delegate receives the client itself instead.
                if (!self || !transfer || !transfer->file)
                    return reply(gone());
                self->transferFile(transfer, token, errorReply(std::make_shared<decltype(reply)>(std::move(reply))));
            }),
        row<Daemon::TransferUserInfo>(
            nullptr, RunOn::connection(),
            [weak, gone](const platform::tube::Caller&,
                         std::shared_ptr<platform::tetherlink::TQSessionUserInfoTransfer> transfer, std::string url,
                         std::optional<std::string> pairingID, auto reply) {
                auto self = weak.lock();
                if (!self || !transfer)
                    return reply(gone());
                self->transferUserInfo(transfer, url, pairingID,
                                       errorReply(std::make_shared<decltype(reply)>(std::move(reply))));
            }),
        oneWay<Daemon::CancelSend>(weak, [](TQDClient& c, std::string id) { c.cancelSendWithIdentifier(id); }),
        oneWay<Daemon::CancelAll>(weak, [](TQDClient& c) { c.cancelAllOutstandingMessages(); }),
        oneWay<Daemon::AcknowledgeFile>(weak, [](TQDClient& c, std::string id, std::optional<std::string> pairing) {
            // The four acknowledgement rows differ in this string, which selects the content index
            // the identifier is removed from. It has to match the type under which the content was
            // indexed.
            c.acknowledgeIndex("file", id, pairing);
        }),
        oneWay<Daemon::AcknowledgeFileResult>(weak, [](TQDClient& c, std::string id, std::optional<std::string> pairing) {
            c.acknowledgeIndex("file_results", id, pairing);
        }),
        oneWay<Daemon::AcknowledgeUserInfo>(weak, [](TQDClient& c, std::string id, std::optional<std::string> pairing) {
            c.acknowledgeIndex("user_info", id, pairing);
        }),
        oneWay<Daemon::AcknowledgeUserInfoResult>(weak,
                                                  [](TQDClient& c, std::string id, std::optional<std::string> pairing) {
                                                      c.acknowledgeIndex("user_info_results", id, pairing);
                                                  }));
}

} // namespace

TQDClient::TQDClient(TQDSystemMonitor& monitor, TQDIndexManager& indexes) : monitor_(monitor), indexes_(indexes) {}

// Covers a client destroyed without end(): the connection is cancelled and a held transaction is
// closed. The connection's handlers hold weak references that have already expired, so cancelling
// cannot call back into this object.
TQDClient::~TQDClient() {
    if (connection_)
        connection_->cancel();
    if (transactionHeld_)
        platform::tube::transactionEnd(kTransactionPrefix + communicationID_);
}

// Creates and registers a client, or returns null when the connection yields no bundle ID. That
// check comes before any registration with the monitor, so a failure leaves nothing to undo. The
// registrations made from here on are the ones that end() removes.
std::shared_ptr<TQDClient> TQDClient::initWithCommunicationID(const std::string& communicationID,
                                                              const std::shared_ptr<platform::tube::Connection>& connection,
                                                              TQDSystemMonitor& monitor, TQDIndexManager& indexes) {
    auto client = std::shared_ptr<TQDClient>(new TQDClient(monitor, indexes));
    // The entitlements are read from the connection by setConnection below.
    client->communicationID_ = communicationID;
    auto bundleID = tq_connectionBundleID(*connection);
    if (!bundleID) {
        clientLog().error("failed to get bundleID for %{public}@", connectionDescription(*connection));
        return nullptr;
    }
    client->bundleID_ = *bundleID;
    // Called after the shared_ptr exists, not from the constructor, because setConnection() needs
    // weak_from_this() to refer to a live owner.
    client->setConnection(connection);
    monitor.addObserver(client);
    // The lines below read watchAppBundleID_ straight away, so they count on the handler having
    // run within this call. An app without a watch counterpart leaves the member empty and skips
    // the watch monitoring.
    monitor.watchAppBundleIDForCompanionAppBundleID(
        communicationID, [&](const std::optional<std::string>& watchApp, const std::optional<platform::Error>&) {
            if (watchApp)
                client->watchAppBundleID_ = watchApp;
        });
    clientLog().notice("%{public}@: set app bundle id %{public}@", client->bundleID_, orNull(client->watchAppBundleID_));
    monitor.startMonitoringBundleID(client->bundleID_);
    monitor.startMonitoringBundleID(client->watchAppBundleID_);
    if (client->watchAppBundleID_) {
        monitor.addWatchAppBundleIDUIStateMonitoring(*client->watchAppBundleID_);
        // Runs the observer path once by hand, so the state is evaluated now and not first at the
        // next process change.
        client->systemObserverProcessStateChangedForBundleID(*client->watchAppBundleID_);
    }
    clientLog().notice("Created new client object %{public}@", client->description());
    return client;
}

// Takes back what initWithCommunicationID() registered and then drops the connection, which also
// ends the transaction. It needs a living shared_ptr to the client, because removeObserver() is
// given shared_from_this().
void TQDClient::end() {
    monitor_.stopMonitoringBundleID(watchAppBundleID_);
    if (watchAppBundleID_)
        monitor_.removeWatchAppBundleIDUIStateMonitoring(*watchAppBundleID_);
    monitor_.stopMonitoringBundleID(bundleID_);
    monitor_.removeObserver(shared_from_this());
    setConnection(nullptr);
}

// --- Connection ------------------------------------------------------------------------------

void TQDClient::setConnection(const std::shared_ptr<platform::tube::Connection>& connection) {
    // Setting the current connection again must do nothing, otherwise the next step would cancel
    // the connection that is meant to stay.
    if (connection == connection_)
        return;
    if (connection_)
        connection_->cancel();
    // State tied to the previous connection is reset: the app counts as background until
    // background() is evaluated again, and sending is allowed again so that a window shut under
    // the old connection does not block the new one.
    currentBackground_ = true;
    window_.setAllowMessageSending(true);
    connection_ = connection;
    if (connection) {
        // A later connection of the app may be another program: its entitlements count, not
        // the first one's.
        increasedPriorityTraffic_ = tq_connectionHasEntitlement(
            *connection, platform::tetherlink::TQServiceIncreasedPriorityTrafficEntitlement);
        alwaysReachable_ =
            tq_connectionHasEntitlement(*connection, platform::tetherlink::TQServiceAlwaysReachableEntitlement);
        daemonService(weak_from_this()).exportOn(*connection);
        connection->setRemoteObjectInterface(platform::tube::interfaceOf<TQTUBEManagerClientProtocol>());
        // The client owns the connection and the connection owns these handlers, so strong
        // captures would form a cycle and neither would be freed.
        std::weak_ptr<TQDClient> weakSelf = weak_from_this();
        std::weak_ptr<platform::tube::Connection> weakConnection = connection;
        // An interruption cancels the connection but leaves connection_ in place; clearing it is
        // the job of the invalidation handler.
        connection->setInterruptionHandler([weakSelf, weakConnection] {
            auto self = weakSelf.lock();
            if (!self)
                return;
            clientLog().notice("%{public}@: TUBE connection interrupted", self->description());
            if (auto c = weakConnection.lock())
                c->cancel();
        });
        connection->setInvalidationHandler([weakSelf, weakConnection] {
            // Moves to the daemon's queue before touching the client, because that is where the
            // exported handlers also work on its state.
            tqdQueue()->async([weakSelf, weakConnection] {
                auto self = weakSelf.lock();
                if (!self)
                    return;
                clientLog().notice("%{public}@: TUBE connection invalidated", self->description());
                // Compared by owner, so an older connection already gone never clears a newer one.
                const auto& current = self->connection_;
                // Two pointers of which neither orders before the other share one owner. If
                // connection A was replaced by B, the late invalidation of A fails this test and B
                // stays in use.
                if (current && !weakConnection.owner_before(current) && !current.owner_before(weakConnection))
                    self->connectionInvalidated();
            });
        });
        connection->setEventHandler([](const platform::tube::Event&) {});
        // Resumed last, after the service, the remote interface and the handlers are in place, so
        // that no message or event arrives before there is something to receive it.
        connection->resume();
    }
    // One transaction spans the whole time the client has a connection. Replacing A with B neither
    // begins nor ends one; going to null ends it. The flag keeps begin and end paired however
    // often this method runs.
    if (connection && !transactionHeld_) {
        platform::tube::transactionBegin(kTransactionPrefix + communicationID_);
        transactionHeld_ = true;
    } else if (!connection && transactionHeld_) {
        platform::tube::transactionEnd(kTransactionPrefix + communicationID_);
        transactionHeld_ = false;
    }
}

// The connection is cleared before the delegate hears of it, so a delegate that calls back finds a
// client without a connection.
void TQDClient::connectionInvalidated() {
    setConnection(nullptr);
    if (auto delegate = delegate_.lock())
        delegate->clientTUBEConnectionDidDisconnect(shared_from_this());
}

// Sends one call of the app's interface, with an error handler added as the last argument. Without
// a connection the call is dropped silently, so callers need no check of their own. The handler
// copies the communication ID so that a failure can still be logged by name after the client is
// gone.
template <class E, class... A> void TQDClient::callApp(A&&... arguments) {
    if (!connection_)
        return;
    // Described only when a call fails: every message makes several calls.
    std::weak_ptr<TQDClient> weakSelf = weak_from_this();
    platform::tube::Proxy<TQTUBEManagerClientProtocol>(connection_)
        .call<E>(std::forward<A>(arguments)..., [weakSelf, id = communicationID_](const platform::Error& error) {
            auto self = weakSelf.lock();
            clientLog().error("%{public}@: failed with %{public}@", self ? self->description() : id,
                              error.description());
        });
}

// --- Derived values --------------------------------------------------------------------------

bool TQDClient::background() {
    // True when none of the four UI flags is set. The result is also stored, so a caller that
    // wants to detect a change must copy currentBackground_ before calling this.
    currentBackground_ =
        !(watchAppUIActive_ || watchNotificationUIActive_ || watchNotificationUICreating_ || watchAppActiveInBackground_);
    return currentBackground_;
}

// A foreground app always qualifies; a background one does so only while privileged_ is set.
bool TQDClient::foregroundOrPrivileged() { return background() ? privileged_ : true; }

bool TQDClient::reachable() {
    // All five conditions must hold, unless the connection has the always-reachable entitlement. A
    // paired, connected and unlocked watch whose app is in the background and not privileged
    // therefore gives false without the entitlement and true with it.
    bool result = (counterpartCanEstablishTUBEConnection_ && monitor_.isPaired() && monitor_.activeDeviceConnected() &&
                   monitor_.remoteFirstUnlocked() && foregroundOrPrivileged()) ||
                  alwaysReachable_;
    if (result != previousReachable_) {
        // Stored before the delegate is told, so a delegate that asks for reachability again
        // during the callback sees no change and is not notified a second time.
        previousReachable_ = result;
        if (auto delegate = delegate_.lock())
            delegate->clientReachabilityDidChange(shared_from_this());
    }
    return result;
}

bool TQDClient::LumoraDeviceNeedsFirstUnlock() {
    const bool paired = monitor_.isPaired();
    const bool foreground = foregroundOrPrivileged();
    const bool connected = monitor_.activeDeviceConnected();
    const bool unlocked = monitor_.remoteFirstUnlocked();
    clientLog().info("%{public}@ paired: %s, connected: %s, forgroundOrPrivileged: %s, remote first unlocked: %s",
                     description(), yesNo(paired), yesNo(connected), yesNo(foreground), yesNo(unlocked));
    // Reports a needed unlock only when the lock is what stands in the way: paired, connected and
    // foreground but still locked gives true. If one of the first three is missing the answer is
    // false, even for a locked watch.
    return paired && foreground && connected ? !unlocked : false;
}

// --- Session ---------------------------------------------------------------------------------

void TQDClient::setCounterpartCanEstablishTUBEConnection(bool can) {
    // The first call has to lead to an update even if the value does not change, hence the second
    // block. When the first call does change the value, the update in this block is stopped by the
    // flag that is still false, and the one below does the sending, so the two do not send twice.
    if (can != counterpartCanEstablishTUBEConnection_) {
        counterpartCanEstablishTUBEConnection_ = can;
        updateClientWithSessionState();
    }
    if (!counterpartCanEstablishTUBEConnectionCalled_) {
        counterpartCanEstablishTUBEConnectionCalled_ = true;
        updateClientWithSessionState();
    }
}

void TQDClient::setPrivileged(bool privileged) {
    // Follows the same two-step pattern as setCounterpartCanEstablishTUBEConnection(). The setters
    // may come in either order: the later of the two opens the gate in
    // updateClientWithSessionState().
    if (privileged != privileged_) {
        privileged_ = privileged;
        updateClientWithSessionState();
    }
    if (!privilegedCalled_) {
        privilegedCalled_ = true;
        updateClientWithSessionState();
    }
}

void TQDClient::updateClientWithSessionState() {
    // Until both setters have run and set-up is complete the state would rest on defaults, so
    // nothing is sent. Each of the three events calls this method again when it happens.
    if (!counterpartCanEstablishTUBEConnectionCalled_ || !privilegedCalled_ || !monitor_.initialSetUpComplete())
        return;
    const bool isReachable = reachable();
    const bool needsUnlock = LumoraDeviceNeedsFirstUnlock();
    auto state = platform::tetherlink::TQSessionState::initWithReachable(isReachable, needsUnlock, monitor_.pairingID());
    // The state goes out before the content notices, so the app knows the current pairing ID by
    // the time it is told to look for content.
    callApp<App::SessionStateChanged>(state);
    dequeuePendingContent();
}

void TQDClient::dequeuePendingContent() {
    if (pendingContentDequeued_)
        return;
    // Set before the pairing check, so a mismatch uses up the attempt too. State updates that
    // follow do not repeat it; sessionReadyForInitialStateForClientPairingID() clears the flag for
    // the next session.
    pendingContentDequeued_ = true;
    const auto system = monitor_.pairingID();
    // The first test matters because two empty optionals compare equal: without it, a client and a
    // system that both lack a pairing would count as a match.
    if (clientCurrentPairingID_ && clientCurrentPairingID_ == system) {
        clientLog().notice("%{public}@ causing client to check to see if there is any pending content awaiting",
                           description());
        handleApplicationContextWithPairingID(clientCurrentPairingID_);
        handleUserInfoResultWithPairingID(clientCurrentPairingID_);
        handleIncomingUserInfoWithPairingID(clientCurrentPairingID_);
        handleFileResultWithPairingID(clientCurrentPairingID_);
        handleIncomingFileWithPairingID(clientCurrentPairingID_);
        return;
    }
    if (!clientCurrentPairingID_)
        clientLog().notice("%{public}@ not dequeueing content for client as it has no pairingID", description());
    else
        clientLog().notice("%{public}@ not dequeueing content for client as pairingIDs don't match (%{public}@ vs %{public}@)",
                           description(), *clientCurrentPairingID_, orNull(system));
}

void TQDClient::sessionReadyForInitialStateForClientPairingID(const OptionalString& pairingID, bool supportsSwitch) {
    // A newly ready session has to be told about waiting content again, even if an earlier session
    // of this client was.
    pendingContentDequeued_ = false;
    clientSupportsActiveDeviceSwitch_ = supportsSwitch;
    const auto system = monitor_.pairingID();
    clientLog().notice("%{public}@: client supports switch: %s, client pairingID: %{public}@, system pairingID: %{public}@",
                       description(), yesNo(supportsSwitch), orNull(pairingID), orNull(system));
    if (pairingID) {
        clientCurrentPairingID_ = pairingID;
        // After set-up, a system without a pairing ID means the watch was unpaired, and the app is
        // told the new state although its own pairing ID no longer matches.
        if (!system && monitor_.initialSetUpComplete()) {
            clientLog().notice("%{public}@: unpair occurred", description());
            updateClientWithSessionState();
        } else if (pairingID == system) {
            clientLog().notice("%{public}@: pairingIDs match. activating for currently active counterpart", description());
            updateClientWithSessionState();
        } else {
            // Reached when the system has a different pairing, or has none while set-up is still
            // running. The app's ID is kept and no state is sent from here.
            clientLog().notice("%{public}@: switch had started", description());
        }
        return;
    }
    if (monitor_.initialSetUpComplete()) {
        clientLog().notice("%{public}@: activating for currently active counterpart", description());
        // An app that names no pairing takes over the system's, which makes the comparison in
        // dequeuePendingContent() succeed when the system has one.
        clientCurrentPairingID_ = system;
        updateClientWithSessionState();
        return;
    }
    clientLog().notice("%{public}@: activating for currently active counterpart; awaiting initial set up complete",
                       description());
    // Left empty on purpose: systemObserverInitialSetUpComplete() fills it in only when it is
    // empty.
    clientCurrentPairingID_ = std::nullopt;
}

// --- Sending ---------------------------------------------------------------------------------

void TQDClient::sendMessage(const platform::tetherlink::TQMessage& message, const OptionalString& pairingID,
                            std::function<void(bool, bool)> acceptance) {
    // The two values passed to acceptance say whether this message was taken and whether another
    // may follow. With the window full both are false and the message is not kept, so the app has
    // to send it again.
    if (!window_.hasRoom()) {
        clientLog().notice("%{public}@ outstanding messages at maximum", description());
        acceptance(false, false);
        return;
    }
    auto delegate = delegate_.lock();
    std::weak_ptr<TQDClient> weakSelf = weak_from_this();
    // Builds the handler that runs when a send finishes. It takes the identifier out of the window
    // first, so a MessageSendingAllowed call that results from the freed room precedes
    // SentMessage.
    auto completionFor = [weakSelf](std::string identifier) {
        return [weakSelf, identifier](const std::optional<platform::Error>& error) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            self->removeOutstandingMessage(identifier);
            self->callApp<App::SentMessage>(identifier, error);
        };
    };
    if (message.request && delegate) {
        TQDProtoMessageRequest proto;
        proto.setVersion(1);
        proto.setClientData(message.request->data);
        proto.setExpectsResponse(message.request->expectsResponse);
        proto.setDictionaryMessage(message.request->isDictionaryMessage);
        proto.setIsInUse(isInUse_);
        // Added before the send, so that a completion that runs immediately finds the identifier
        // to remove. In the other order it would be added afterwards and keep its place in the
        // window.
        window_.add(message.request->identifier);
        delegate->sendMessage(proto, message.request->identifier, false, communicationID_, pairingID,
                              completionFor(message.request->identifier));
    } else if (message.response && delegate) {
        TQDProtoMessageResponse proto;
        proto.setVersion(1);
        // Data and error are both optional and set independently; a field without a value is left
        // unset, so the receiver can tell a missing value from an empty one.
        if (message.response->data)
            proto.setClientData(*message.response->data);
        if (message.response->error)
            proto.setErrorCode(static_cast<uint32_t>(message.response->error->code()));
        proto.setDictionaryMessage(message.response->isDictionaryMessage);
        window_.add(message.response->identifier);
        delegate->sendMessage(proto, message.response->identifier, true, communicationID_, pairingID,
                              completionFor(message.response->identifier));
    }
    // Evaluated after the new identifier was added, so it tells whether there is room beyond this
    // message. If not, the app waits for MessageSendingAllowed.
    const bool next = window_.updateAllowed();
    if (platform::log::Logger::isEnabled(platform::log::Logger::Level::Debug))
        clientLog().debug("%{public}@ current YES, next %s", description(), yesNo(next));
    acceptance(true, next);
}

void TQDClient::removeOutstandingMessage(const std::string& identifier) {
    // The app is notified only when remove() returns true, so not every finished message costs an
    // extra call.
    if (window_.remove(identifier))
        callApp<App::MessageSendingAllowed>();
}

void TQDClient::cancelAllOutstandingMessages() {
    auto delegate = delegate_.lock();
    for (const auto& identifier : window_.outstanding()) {
        clientLog().notice("%{public}@ %{public}@", description(), identifier);
        if (delegate)
            delegate->cancelSendWithIdentifier(identifier);
    }
    // A shut window would otherwise wait for results that cancelled sends may never report.
    if (window_.clear())
        callApp<App::MessageSendingAllowed>();
}

void TQDClient::cancelSendWithIdentifier(const std::string& identifier) {
    if (auto delegate = delegate_.lock())
        delegate->cancelSendWithIdentifier(identifier);
}

void TQDClient::updateApplicationContext(const platform::Data& data, const OptionalString& pairingID,
                                         TQDClientDelegate::ErrorHandler completion) {
    auto delegate = delegate_.lock();
    // Without a delegate there is nobody to send, and the app gets an error at once instead of
    // waiting for a completion.
    if (!delegate)
        return completion(platform::tetherlink::tqErrorWithCode(platform::tetherlink::TQErrorGenericError));
    TQDProtoApplicationContext context;
    context.setVersion(1);
    context.setClientData(data);
    delegate->updateApplicationContext(context, communicationID_, pairingID, std::move(completion));
}

// Opens the app's file under the sandbox token the app supplied and hands the open file to the
// delegate. The extension handle obtained on the way has to be released exactly once: here when
// the transfer is refused, otherwise in the completion.
void TQDClient::transferFile(const std::shared_ptr<platform::tetherlink::TQSessionFileTransfer>& transfer,
                             const std::string& sandboxToken, TQDClientDelegate::ErrorHandler completion) {
    using namespace platform::tetherlink;
    auto delegate = delegate_.lock();
    const std::string fileURL = transfer->file ? transfer->file->fileURL.value_or("") : "";
    // Opened once, here: the send reads this very file, whatever the app puts at the path later.
    platform::FileDescriptor file;
    // The token is checked against the process at the other end of the connection, so without a
    // connection the handle is 0 and the transfer is refused.
    const int64_t handle = connection_
                               ? TQOpenFileAndConsumeSandboxTokenForProcessID(
                                     fileURL, sandboxToken, connection_->processIdentifier(), &file)
                               : 0;
    if (handle < 1 || !delegate) {
        // The file may have opened while the delegate is gone. No completion will run in that
        // case, so the extension is released here.
        if (handle >= 1)
            TQReleaseSandboxExtension(handle);
        return completion(tqErrorWithCode(TQErrorFileAccessDenied));
    }
    // The entry "t" is 1 for files and 2 in transferUserInfo(); "u" is added only when the app
    // supplied user info with the file.
    platform::Dictionary metadata{{"t", int64_t(1)}};
    if (transfer->file->userInfoData)
        metadata["u"] = *transfer->file->userInfoData;
    clientLog().notice("%{public}@ Client sending file %{public}@ with metadata %{public}@", description(), fileURL,
                       TQCompactStringFromCollection(platform::Value(metadata)));
    // The completion now owns the release of the extension, which therefore stays in force until
    // the delegate reports the end of the transfer. A delegate that never calls it would keep the
    // extension held.
    delegate->transferFile(file, fileURL, metadata, transfer->transferIdentifier,
                           shared_from_this(),
                           [handle, completion](const std::optional<platform::Error>& error) {
                               TQReleaseSandboxExtension(handle);
                               completion(error);
                           });
}

// Opens a user info file only if it lies in the app's own data container, and returns an invalid
// descriptor on any failure. The textual check finds the part of the path below the container, and
// the open is then made relative to the container's directory.
platform::FileDescriptor TQDClient::confinedUserInfoFile(const std::string& url) const {
    auto container = monitor_.dataContainerURLForBundleID(bundleID_);
    if (!container || url.empty() || url.front() != '/')
        return {};
    std::string folder = *container;
    // The monitor may name the container through a link while the app uses the resolved path, such
    // as /var against /private/var. One retry with the resolved container covers this; if
    // resolving fails, the empty folder is refused below.
    if (!beneath(url, folder))
        folder = realPath(folder).value_or("");
    if (folder.empty() || !beneath(url, folder))
        return {};
    // Extra slashes are removed so that the offset below skips exactly one separator: with folder
    // "/c/App/" and url "/c/App/x/y" the folder becomes "/c/App", six characters, and substr(7)
    // gives "x/y".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    platform::fs::BeneathDirectory beneathContainer;
    if (beneathContainer.open(folder) != 0)
        return {};
    // Resolved beneath the container without following any link, and never a blocking open.
    int fd = -1;
    const std::string relative = url.substr(folder.size() + 1);
    if (beneathContainer.openFile(relative, O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0, 0, fd) != 0)
        return {};
    platform::FileDescriptor file(fd);
    struct stat st {};
    // Checked on the open descriptor and not on the path, so the result is about the file that
    // will be read. Directories, pipes and devices are refused.
    if (fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return file;
}

void TQDClient::transferUserInfo(const std::shared_ptr<platform::tetherlink::TQSessionUserInfoTransfer>& transfer,
                                 const std::string& url, const OptionalString& pairingID,
                                 TQDClientDelegate::ErrorHandler completion) {
    using namespace platform::tetherlink;
    auto delegate = delegate_.lock();
    auto file = confinedUserInfoFile(url);
    // A path outside the container, a file that cannot be opened and a missing delegate all give
    // the app the same access error.
    if (!file.valid() || !delegate) {
        clientLog().error("%{public}@ refusing user info file %{public}@ outside its container",
                          description(), url);
        return completion(tqErrorWithCode(TQErrorFileAccessDenied));
    }
    // The delegate gets the descriptor opened above instead of the path, so the file is not looked
    // up a second time.
    delegate->transferUserInfo(file, platform::Dictionary{{"t", int64_t(2)}},
                               transfer->transferIdentifier, communicationID_, pairingID,
                               std::move(completion));
}

void TQDClient::acknowledgeIndex(const std::string& type, const std::string& identifier,
                                 const OptionalString& pairingID) {
    clientLog().notice("%{public}@ identifier: %{public}@, clientPairingID: %{public}@", description(), identifier,
                       orNull(pairingID));
    // An index is kept per pairing, so an acknowledgement without one cannot be matched to an
    // index and is ignored.
    if (!pairingID)
        return;
    // Only a pairing the watch has: no index (and no folder) is made for one it does not.
    const auto paired = monitor_.pairedDevicesPairingIDs();
    // The client's current pairing is accepted without consulting the list. Another one must be in
    // the list of paired devices, and if that list is unavailable it is refused.
    if (pairingID != clientCurrentPairingID_ && !(paired && paired->count(*pairingID))) {
        clientLog().error("%{public}@ refusing acknowledgement for unknown pairingID %{public}@",
                          description(), *pairingID);
        return;
    }
    // Indexes are looked up by app, type and pairing together, so an acknowledgement reaches
    // entries of this app only. A missing index is skipped.
    if (auto index = indexes_.contentIndexWithBundleID(bundleID_, type, *pairingID))
        index->removeContentIdentifier(identifier);
}

// --- Calls to the app ------------------------------------------------------------------------

void TQDClient::handleRequest(const std::shared_ptr<platform::tetherlink::TQMessageRequest>& request) {
    callApp<App::Request>(request);
}

void TQDClient::handleResponse(const std::shared_ptr<platform::tetherlink::TQMessageResponse>& response) {
    callApp<App::Response>(response);
}

// Like the four handlers that follow, this passes the pairing ID and no content: the call is a
// signal for the app to look for itself. Both the delegate side and dequeuePendingContent() can
// use it, since a repeated signal carries no data of its own.
void TQDClient::handleApplicationContextWithPairingID(const OptionalString& pairingID) {
    clientLog().notice("%{public}@ %{public}@", description(), std::string("handleApplicationContextWithPairingID:"));
    callApp<App::ApplicationContext>(pairingID);
}

void TQDClient::handleIncomingFileWithPairingID(const OptionalString& pairingID) {
    clientLog().notice("%{public}@ %{public}@", description(), std::string("handleIncomingFileWithPairingID:"));
    callApp<App::IncomingFile>(pairingID);
}

void TQDClient::handleFileResultWithPairingID(const OptionalString& pairingID) {
    clientLog().notice("%{public}@ %{public}@", description(), std::string("handleFileResultWithPairingID:"));
    callApp<App::FileResult>(pairingID);
}

void TQDClient::handleIncomingUserInfoWithPairingID(const OptionalString& pairingID) {
    clientLog().notice("%{public}@ %{public}@", description(), std::string("handleIncomingUserInfoWithPairingID:"));
    callApp<App::IncomingUserInfo>(pairingID);
}

void TQDClient::handleUserInfoResultWithPairingID(const OptionalString& pairingID) {
    clientLog().notice("%{public}@ %{public}@", description(), std::string("handleUserInfoResultWithPairingID:"));
    callApp<App::UserInfoResult>(pairingID);
}

// --- System monitor --------------------------------------------------------------------------

void TQDClient::systemObserverInitialSetUpComplete() {
    clientLog().notice("%{public}@ %{public}@", description(), std::string("systemObserverInitialSetUpComplete"));
    // Filled in only if empty, so a pairing the app named itself is kept even when it differs from
    // the system's.
    if (!clientCurrentPairingID_)
        clientCurrentPairingID_ = monitor_.pairingID();
    updateClientWithSessionState();
}

void TQDClient::systemObserverActiveDeviceConnectedChanged() {
    clientLog().notice("%{public}@ %{public}@", description(), std::string("systemObserverActiveDeviceConnectedChanged"));
    updateClientWithSessionState();
}

void TQDClient::systemObserverPairedListChanged() { updateClientWithSessionState(); }

void TQDClient::systemObserverRemoteFirstUnlockedChanged() { updateClientWithSessionState(); }

void TQDClient::systemObserverWatchAppUIStatesChanged(const platform::Dictionary& info) {
    if (!watchAppBundleID_)
        return;
    auto found = info.find(*watchAppBundleID_);
    // An update that does not mention the watch app leaves its flags as they were.
    if (found == info.end())
        return;
    static const platform::Dictionary kEmpty;
    // An entry that is present but not a dictionary is read as an empty one, which turns all four
    // flags off. The empty dictionary is static because the reference must stay valid for the
    // reads below.
    const platform::Dictionary& entry = found->second.isDictionary() ? found->second.asDictionary() : kEmpty;
    watchAppUIActive_ = uiFlag(entry, "1");
    watchNotificationUIActive_ = uiFlag(entry, "2");
    watchNotificationUICreating_ = uiFlag(entry, "4");
    watchAppActiveInBackground_ = uiFlag(entry, "8");
    // Follows the first flag alone: an entry with "1" at 0 and "2" at 1 takes the client out of
    // the background but leaves isInUse_ false. sendMessage() puts this value into outgoing
    // requests.
    isInUse_ = watchAppUIActive_;
    clientLog().notice("%{public}@, Updated app UI state watchAppUIActive: %s, watchNotificationUIActive: %s, "
                       "watchNotificationUICreating %s, watchAppActiveInBackground %s, isInUse %s",
                       description(), yesNo(watchAppUIActive_), yesNo(watchNotificationUIActive_),
                       yesNo(watchNotificationUICreating_), yesNo(watchAppActiveInBackground_), yesNo(isInUse_));
    // Copied first, because background() overwrites currentBackground_. The app is updated only
    // when the combined result changes: going from one active flag to another sends nothing.
    const bool was = currentBackground_;
    if (was != background()) {
        clientLog().notice("%{public}@, App state changed background state: %s, updating client", description(),
                           yesNo(currentBackground_));
        updateClientWithSessionState();
    }
}

bool TQDClient::isOwnBundleID(const std::string& bundleID) const {
    return bundleID == bundleID_ || (watchAppBundleID_ && bundleID == *watchAppBundleID_);
}

void TQDClient::systemObserverProcessStateChangedForBundleID(const std::string& bundleID) {
    // The monitor reports processes of other apps too; those of the app itself and of its watch
    // app are the ones that matter here.
    if (!isOwnBundleID(bundleID))
        return;
    monitor_.applicationStateForBundleID(bundleID);
    const bool was = currentBackground_;
    if (was != background())
        updateClientWithSessionState();
}

void TQDClient::systemObserverAppDidSuspendForBundleID(const std::string& bundleID) {
    if (!isOwnBundleID(bundleID))
        return;
    clientLog().notice("%{public}@: suspended; invalidating tube connection", description());
    // Cancelled but not cleared, which leaves the rest to the invalidation handler. Clearing
    // connection_ here would make the owner test there fail, and the delegate would not be told of
    // the disconnect.
    if (connection_)
        connection_->cancel();
}

// --- Text ------------------------------------------------------------------------------------

std::string TQDClient::description() const {
    // The two values after the connection are the increased-priority and always-reachable
    // entitlements, in that order. Missing optional values are printed as "(null)", and the in-use
    // note appears only when it applies.
    return platform::log::format("<%@: %p, communicationID: %@, identifier: %@, connection: <%@>(%s,%s), "
                                 "clientCurrentPairingID: %@%@>",
                                 std::string("TQDClient"), static_cast<const void*>(this), communicationID_,
                                 orNull(watchAppBundleID_),
                                 connection_ ? connectionDescription(*connection_) : std::string("(null)"),
                                 yesNo(increasedPriorityTraffic_), yesNo(alwaysReachable_),
                                 orNull(clientCurrentPairingID_), std::string(isInUse_ ? ", isInUse: YES" : ""));
}

std::string TQDClient::state() {
    const std::string indent = "    ";
    std::string out = "TQDClient\n";
    out += platform::log::format("%@Communication ID: %@\n", indent, communicationID_);
    out += platform::log::format("%@Bundle ID: %@\n", indent, bundleID_);
    out += platform::log::format("%@Is In Use: %s\n", indent, yesNo(isInUse_));
    out += platform::log::format("%@Watch App Bundle ID: %@\n", indent, orNull(watchAppBundleID_));
    // Recomputed for the report and not read from a stored value, so producing this text can
    // notify the delegate if reachability has changed since the last evaluation.
    out += platform::log::format("%@Reachable: %s\n", indent, yesNo(reachable()));
    out += platform::log::format("%@Background: %s\n", indent, yesNo(background()));
    out += platform::log::format("%@Privileged: %s\n", indent, yesNo(privileged_));
    out += platform::log::format("%@Outstanding Messages To Send Count: %d\n", indent, int(window_.count()));
    return out;
}

} // namespace connectivity
